#!/usr/bin/env bash
# DescrambleCopy of a 256 MiB archive part, interleaved with `cp` of the same file (medians)
# (target: 1.5x).
set -euo pipefail
rounds=${TELKARO_BENCH_ROUNDS:-7}
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$(dirname "$0")/bench_lib.sh"

mkdir -p "$tmp/c"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$tmp/c/QVX325_1.IDX"
export TELKARO_DRIVES="C=$tmp/c" TELKARO_NODELAY=1
cd "$tmp/c"
ours() {
  rm -f "$tmp/c/QVX325_1.EXE"
  sync
  elapsed_ns "$bin/services_bench" descramble 'C:\QVX325_1.IDX' 'C:\QVX325_1.EXE'
}
base() {
  rm -f "$tmp/c/CP.BIN"
  sync
  elapsed_ns cp "$tmp/c/QVX325_1.IDX" "$tmp/c/CP.BIN"
}
interleave "$rounds" ours base
[ "$(stat -c %s "$tmp/c/QVX325_1.EXE")" = $((256 * 1024 * 1024)) ] ||
  { echo "DescrambleCopy: the result has the wrong size" >&2; exit 1; }
report "DescrambleCopy 256 MiB" "${MEDIAN[ours]}" "cp 256 MiB" "${MEDIAN[base]}" 1.5
report_cpu DescrambleCopy ours cp base
