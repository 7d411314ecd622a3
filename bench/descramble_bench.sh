#!/usr/bin/env bash
# DescrambleCopy of a 256 MiB archive part, side by side with `cp` of the same file
# (target: 1.5x).
set -euo pipefail
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$(dirname "$0")/bench_lib.sh"

mkdir -p "$tmp/c"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$tmp/c/QVX325_1.IDX"
export TELKARO_DRIVES="C=$tmp/c" TELKARO_NODELAY=1
cd "$tmp/c"
ours=$(best_seconds 5 'rm -f "$tmp/c/QVX325_1.EXE"; sync' "$bin/services_bench" descramble 'C:\QVX325_1.IDX' 'C:\QVX325_1.EXE')
[ "$(stat -c %s "$tmp/c/QVX325_1.EXE")" = $((256 * 1024 * 1024)) ] ||
  { echo "DescrambleCopy: the result has the wrong size" >&2; exit 1; }
base=$(best_seconds 5 'rm -f "$tmp/c/CP.BIN"; sync' cp "$tmp/c/QVX325_1.IDX" "$tmp/c/CP.BIN")
report "DescrambleCopy 256 MiB" "$ours" "cp 256 MiB" "$base" 1.5
