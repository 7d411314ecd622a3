#!/usr/bin/env bash
# The manual pages: each renders without a warning (groff -ww), and telkaro(1) names every
# option and environment variable that telkaro --help lists, so that the two cannot drift.
# Usage: man_pages_test.sh TELKARO MANDIR (the configured pages of the build)
set -euo pipefail
telkaro=$1
mandir=$2
failed=0
for page in "$mandir"/*.1; do
  warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "FAIL: $(basename "$page") renders with warnings:" >&2
    echo "$warnings" >&2
    failed=1
  fi
done
[ "$(ls "$mandir"/*.1 | wc -l)" -ge 5 ] || { echo "FAIL: pages missing in $mandir" >&2; exit 1; }

page=$(groff -man -Tascii -P-cbou "$mandir/telkaro.1" 2>/dev/null)
help=$("$telkaro" --help)
# The left column of each row of a section of --help ("-h, --help", "--plan FILE",
# "TELKARO_DRIVES", "0, 1"): up to the two blanks before the description.
column() {
  awk -v section="$1" '$0 == section { inside = 1; next } /^$/ { inside = 0 }
    inside && /^  [^ ]/ { left = substr($0, 3); sub(/  .*/, "", left); print left }' <<<"$help"
}
mapfile -t options < <(column Options:)
mapfile -t variables < <(column Environment:)
mapfile -t statuses < <(column "Exit status:")
[ ${#options[@]} -ge 7 ] || { echo "FAIL: found only ${#options[@]} options in --help" >&2; exit 1; }
[ ${#variables[@]} -ge 15 ] || { echo "FAIL: found only ${#variables[@]} variables" >&2; exit 1; }
[ ${#statuses[@]} -ge 5 ] || { echo "FAIL: found only ${#statuses[@]} exit statuses" >&2; exit 1; }
for name in "${options[@]}" "${variables[@]}"; do
  if ! grep -Fqw -- "$name" <<<"$page"; then
    echo "FAIL: telkaro(1) does not describe \"$name\" of telkaro --help" >&2
    failed=1
  fi
done
# And every exit status of --help, as a row of its own.
for status in "${statuses[@]}"; do
  grep -Eq "^ +$status( |$)" <<<"$page" || {
    echo "FAIL: telkaro(1) has no exit status \"$status\"" >&2
    failed=1
  }
done
[ $failed = 0 ] && echo "${#options[@]} options, ${#variables[@]} variables and ${#statuses[@]} exit statuses of telkaro --help are in telkaro(1)"
exit $failed
