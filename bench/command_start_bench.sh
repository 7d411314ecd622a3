#!/usr/bin/env bash
# Starting the command interpreter as the installer does for each child program:
# `telkaro-command /C REM` in C:\ of a demo PC, on its drive map (the map read, the file
# services started, the current directory found, nothing run), against
# baseline_empty_start (a program that does nothing, linked as telkaro-command is) and
# /bin/true (the system's, linked dynamically). Each sample is 200 starts by
# start_programs; interleaved, medians; the figures are per start.
# Environment: TELKARO_BENCH_ROUNDS (9), TELKARO_BENCH_STARTS (200).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
rounds=${TELKARO_BENCH_ROUNDS:-9}
starts=${TELKARO_BENCH_STARTS:-200}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" diskette >/dev/null
export TELKARO_DRIVES=$(cat "$tmp/pc/drives") TELKARO_DOSDIR='C:\'
cd "$tmp/pc/c"
"$bin/telkaro-command" /C REM || { echo "telkaro-command /C REM failed" >&2; exit 1; }

interpreter() { elapsed_ns "$bin/start_programs" "$starts" "$bin/telkaro-command" /C REM; }
empty() { elapsed_ns "$bin/start_programs" "$starts" "$bin/baseline_empty_start"; }
system_true() { elapsed_ns "$bin/start_programs" "$starts" /bin/true; }
interleave "$rounds" interpreter empty system_true

printf '%-5s %16s %16s %16s %9s\n' "" "telkaro-command" "empty program" "/bin/true" "ratio"
for kind in wall cpu; do
  if [ "$kind" = wall ]; then
    ours=${MEDIAN[interpreter]} base=${MEDIAN[empty]} other=${MEDIAN[system_true]}
  else
    ours=${MEDIAN_CPU[interpreter]} base=${MEDIAN_CPU[empty]} other=${MEDIAN_CPU[system_true]}
  fi
  awk -v kind="$kind" -v n="$starts" -v ours="$ours" -v base="$base" -v other="$other" 'BEGIN {
    printf "%-5s %13.3f ms %13.3f ms %13.3f ms %9.2f\n", kind, ours * 1000 / n,
      base * 1000 / n, other * 1000 / n, (base > 0) ? ours / base : 0 }'
done
