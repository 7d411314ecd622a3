#!/usr/bin/env bash
# The CD area import at scale: whole CD-mode installations from a CD of 200 areas whose
# description lists name 1,000 to 1,000,000 existing files, side by side with the same
# installation from a list of one file per area and with baseline_cd_import, a plain C++
# import of the same lists (one fstatat per file, the same 273-byte records). The import's
# cost is the full run less the one-file run. Interleaved, medians; the installer's peak
# resident memory of the full run (/usr/bin/time -v).
# Targets: the import at most 1.3x the plain import, the whole run at most 1.3x the plain
# import plus the one-file run; peak memory at most 16 MiB at 1,000,000 lines.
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
printf '\n\n\n\n\nHans\nMeier\nhansi\ngeheim\nDemo-Box\n<BS>2\n\n\n\n\n\n\n\n\n\n<BS>1\n\n\n\n\n\nx ' >"$keys"
cd_folder=$tmp/cd

fresh_pc() {
  chmod -R u+w "$tmp/pc" 2>/dev/null || true
  rm -rf "$tmp/pc"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" cd >/dev/null
  # The generated CD in place of the demo CD.
  sed "s|E=[^;]*|E=$cd_folder,ro|" "$tmp/pc/drives" >"$tmp/pc/drives.cd"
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

# Wall-clock medians, then the same for processor time (user and system, children included).
printf '%-8s %-5s %9s %9s %9s %9s %6s %6s %9s\n' lines "" "full run" "1-file" import plain ratio \
  whole peak
for lines in ${TELKARO_BENCH_LINES:-1000 10000 100000 1000000}; do
  rm -rf "$cd_folder"
  "$bin/make_bench_tree" cd "$cd_folder" 200 "$lines"
  cp "$dist/disk/"* "$cd_folder/"
  fresh_pc
  run_installer FULL.LST /usr/bin/time -v -o "$tmp/time"
  peak=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time")
  rounds=${TELKARO_BENCH_ROUNDS:-$([ "$lines" -ge 1000000 ] && echo 3 || echo 5)}
  interleave "$rounds" full one plain
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then
      f=${MEDIAN[full]} o=${MEDIAN[one]} p=${MEDIAN[plain]}
    else
      f=${MEDIAN_CPU[full]} o=${MEDIAN_CPU[one]} p=${MEDIAN_CPU[plain]}
    fi
    awk -v lines="$lines" -v kind="$kind" -v f="$f" -v o="$o" -v p="$p" -v peak="$peak" 'BEGIN {
      printf "%-8d %-5s %7.3f s %7.3f s %7.3f s %7.3f s %6.2f %6.2f %5.1f MiB\n", lines, kind, f, o,
        f - o, p, (p > 0) ? (f - o) / p : 0, (o + p > 0) ? f / (o + p) : 0, peak / 1024 }'
  done
  rm -rf "$cd_folder" "$tmp/plain"
done
