#!/usr/bin/env bash
# The CD area import at scale: whole CD-mode installations from a CD of 200 areas whose
# description lists name 1,000 to 1,000,000 existing files, the CD mapped as the demo maps
# it (ro,free=0), side by side with baseline_cd_import, a plain C++ import of the same lists
# (the same 273-byte records) in two forms: one fstatat per file by its name as written
# ("plain"), and with one listing per area folder to match names without case, as the
# installer must ("listing"). The headline is whole run against whole run (the full
# installation against each plain import); the one-file run (the same installation from a
# list of one file per area) and the import as the full run less it are shown beside.
# Interleaved, medians; the installer's peak resident memory of the full run.
# Targets: the whole run at most 1.3x the plain import; peak memory at most 16 MiB at
# 1,000,000 lines.
# Environment: TELKARO_BENCH_LINES (default "1000 10000 100000 1000000"),
# TELKARO_BENCH_ROUNDS (default 5; 3 at 1,000,000 lines).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

keys=$tmp/keys
demo_keys "$keys" x
cd_folder=$tmp/cd

fresh_pc() {
  chmod -R u+w "$tmp/pc" 2>/dev/null || true
  rm -rf "$tmp/pc"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" cd --folders >/dev/null
  # The generated CD in place of the demo CD, with the demo's options for it.
  sed "s|E=[^,;]*|E=$cd_folder|" "$tmp/pc/drives" >"$tmp/pc/drives.cd"
}

# run_installer LIST [PREFIX…]: one CD-mode installation from the area list E:\LIST.
run_installer() {
  local list=$1 status=0
  shift
  (cd "$cd_folder" && TELKARO_DRIVES=$(cat "$tmp/pc/drives.cd") TELKARO_KEYS=$keys \
    TELKARO_CLOCK=2026-03-05T14:05:09 TELKARO_NODELAY=1 exec "$@" "$bin/telkaro" BATCH \
    "E:\\$list" >/dev/null 2>&1 </dev/null) || status=$?
  [ "$status" = 3 ] || { echo "the CD installation ended with exit status $status" >&2; return 1; }
}

full() {
  fresh_pc
  elapsed_ns run_installer FULL.LST
}
one() {
  fresh_pc
  elapsed_ns run_installer ONE.LST
}
plain() {
  rm -rf "$tmp/plain" && mkdir "$tmp/plain"
  elapsed_ns "$bin/baseline_cd_import" "$cd_folder" "$cd_folder/FULL.LST" "$tmp/plain"
}
listing() {
  rm -rf "$tmp/plain" && mkdir "$tmp/plain"
  elapsed_ns "$bin/baseline_cd_import" --list-folders "$cd_folder" "$cd_folder/FULL.LST" "$tmp/plain"
}

# Wall-clock medians, then the same for processor time (user and system, children included).
printf '%-8s %-5s %9s %9s %9s %9s %9s %7s %7s %7s %9s\n' lines "" "full run" "1-file" import \
  plain listing "/plain" "/list" "imp/pl" peak
for lines in ${TELKARO_BENCH_LINES:-1000 10000 100000 1000000}; do
  rm -rf "$cd_folder"
  "$bin/make_bench_tree" cd "$cd_folder" 200 "$lines"
  cp "$dist/disk/"* "$cd_folder/"
  fresh_pc
  grep -q "E=$cd_folder,ro,free=0" "$tmp/pc/drives.cd" ||
    { echo "the CD is not mapped as the demo maps it" >&2; exit 1; }
  run_installer FULL.LST /usr/bin/time -v -o "$tmp/time"
  peak=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time")
  rounds=${TELKARO_BENCH_ROUNDS:-$([ "$lines" -ge 1000000 ] && echo 3 || echo 5)}
  interleave "$rounds" full one plain listing
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then
      f=${MEDIAN[full]} o=${MEDIAN[one]} p=${MEDIAN[plain]} l=${MEDIAN[listing]}
    else
      f=${MEDIAN_CPU[full]} o=${MEDIAN_CPU[one]} p=${MEDIAN_CPU[plain]} l=${MEDIAN_CPU[listing]}
    fi
    awk -v lines="$lines" -v kind="$kind" -v f="$f" -v o="$o" -v p="$p" -v l="$l" -v peak="$peak" '
      function ratio(a, b) { return (b > 0) ? a / b : 0 }
      BEGIN {
        printf "%-8d %-5s %7.3f s %7.3f s %7.3f s %7.3f s %7.3f s %7.2f %7.2f %7.2f %5.1f MiB\n",
          lines, kind, f, o, f - o, p, l, ratio(f, p), ratio(f, l), ratio(f - o, p), peak / 1024 }'
  done
  rm -rf "$cd_folder" "$tmp/plain"
done
