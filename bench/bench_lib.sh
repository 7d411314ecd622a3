# Shared helpers of the benchmark scripts (sourced, not run).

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
