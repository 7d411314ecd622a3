#!/usr/bin/env bash
# DescrambleCopy of a 256 MiB archive part, side by side with `cp` of the same file
# (target: 1.5x).
set -euo pipefail
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# best_seconds RUNS PREPARE COMMAND...: runs the shell snippet PREPARE, then COMMAND, RUNS
# times; prints the fastest wall-clock time of COMMAND in seconds.
best_seconds() {
  local runs=$1 prepare=$2
  shift 2
  local best="" start end
  for _ in $(seq "$runs"); do
    eval "$prepare"
    start=$(date +%s%N)
    "$@" >/dev/null </dev/null
    end=$(date +%s%N)
    if [ -z "$best" ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

# report LABEL SECONDS BASELINE_LABEL BASELINE_SECONDS TARGET_RATIO
report() {
  awk -v label="$1" -v ours="$2" -v base_label="$3" -v base="$4" -v target="$5" 'BEGIN {
    ratio = (base > 0) ? ours / base : 0
    printf "%-34s %8.3f s\n%-34s %8.3f s\nratio %.2f (target at most %.1f): %s\n",
      label, ours, base_label, base, ratio, target, (ratio <= target) ? "ok" : "OVER TARGET"
  }'
}

mkdir -p "$tmp/c"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$tmp/c/QVX325_1.IDX"
export TELKARO_DRIVES="C=$tmp/c" TELKARO_NODELAY=1
cd "$tmp/c"
ours=$(best_seconds 5 'rm -f "$tmp/c/QVX325_1.EXE"; sync' "$bin/services_bench" descramble 'C:\QVX325_1.IDX' 'C:\QVX325_1.EXE')
[ "$(stat -c %s "$tmp/c/QVX325_1.EXE")" = $((256 * 1024 * 1024)) ] ||
  { echo "DescrambleCopy: the result has the wrong size" >&2; exit 1; }
base=$(best_seconds 5 'rm -f "$tmp/c/CP.BIN"; sync' cp "$tmp/c/QVX325_1.IDX" "$tmp/c/CP.BIN")
report "DescrambleCopy 256 MiB" "$ours" "cp 256 MiB" "$base" 1.5
