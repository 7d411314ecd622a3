#!/usr/bin/env bash
# CopyFile of a 256 MiB file, interleaved with `cp` of the same file (medians) (target: 1.3x).
set -euo pipefail
rounds=${TELKARO_BENCH_ROUNDS:-7}
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$(dirname "$0")/bench_lib.sh"

mkdir -p "$tmp/c"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$tmp/c/SOURCE.BIN"
export TELKARO_DRIVES="C=$tmp/c" TELKARO_NODELAY=1
cd "$tmp/c"
ours() {
  rm -f "$tmp/c/DEST.BIN"
  sync
  elapsed_ns "$bin/services_bench" copy 'C:\SOURCE.BIN' 'C:\DEST.BIN'
}
base() {
  rm -f "$tmp/c/CP.BIN"
  sync
  elapsed_ns cp "$tmp/c/SOURCE.BIN" "$tmp/c/CP.BIN"
}
interleave "$rounds" ours base
cmp -s "$tmp/c/SOURCE.BIN" "$tmp/c/DEST.BIN" || { echo "CopyFile: the copy differs" >&2; exit 1; }
report "CopyFile 256 MiB" "${MEDIAN[ours]}" "cp 256 MiB" "${MEDIAN[base]}" 1.3
report_cpu CopyFile ours cp base
