# Shared helpers of the benchmark scripts (sourced, not run).
export LC_ALL=C
#
# Every comparison runs its contenders interleaved (A, B, A, B, …) for several rounds and
# reports the median of each, so that the load of a shared machine falls on all of them
# alike; no best-of figures.

# demo_keys FILE [MENU_KEY]: writes the demo installation's answers into FILE: the demo PC's
# key script (distribution/demo.keys), with MENU_KEY (a CD installation's menu set) typed
# before its last key.
demo_keys() {
  local script
  script=$(dirname "${BASH_SOURCE[0]}")/../distribution/demo.keys
  { head -c -1 "$script"; printf '%s ' "${2:-}"; } >"$1"
}

# elapsed_ns COMMAND...: runs COMMAND (a program or a shell function; its output
# discarded); prints its wall-clock nanoseconds and its processor time (user and system,
# its children included) in nanoseconds, or fails when COMMAND fails. Nothing but COMMAND
# starts a process in between: the clock is bash's own, and `times` (which must run in
# this shell, not in a subshell) writes to files read afterwards.
elapsed_ns() {
  local before after start end
  before=$(mktemp)
  after=$(mktemp)
  times >"$before"
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; rm -f "$before" "$after"; return 1; }
  end=$EPOCHREALTIME
  times >"$after"
  awk -v start="$start" -v end="$end" '
    FNR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
               cpu[FILENAME] = (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 1e9 }
    END { printf "%.0f %.0f\n", (end - start) * 1e9, cpu[ARGV[2]] - cpu[ARGV[1]] }' \
    "$before" "$after"
  rm -f "$before" "$after"
}

# timed_ns [-C DIR] [-s STATUS] PROGRAM ARGS...: runs PROGRAM in DIR (its input empty, its
# output discarded) through run_timed from $bin; prints its wall-clock and processor
# nanoseconds as elapsed_ns does, measured to the microsecond, and third the processor
# nanoseconds of PROGRAM's own process alone (-1 where unknown); fails unless PROGRAM ends
# with STATUS (0). For runs of a few milliseconds, where `times` is too coarse.
timed_ns() {
  local out
  out=$(mktemp)
  "$bin/run_timed" "$out" "$@" || { echo "failed: $*" >&2; rm -f "$out"; return 1; }
  cat "$out"
  rm -f "$out"
}

# interleave ROUNDS FUNCTION...: calls each FUNCTION (one that prints its nanoseconds as
# elapsed_ns does, doing any untimed preparation itself) once per round, in the order
# given, ROUNDS rounds. Sets MEDIAN[FUNCTION] (wall clock) and MEDIAN_CPU[FUNCTION]
# (processor time) to the medians in seconds, LOW_CPU and HIGH_CPU to the least and the
# most processor time of a round; where FUNCTION prints a third figure (timed_ns: the
# program's own process alone), MEDIAN_OWN, LOW_OWN and HIGH_OWN the same of that.
declare -gA MEDIAN MEDIAN_CPU LOW_CPU HIGH_CPU MEDIAN_OWN LOW_OWN HIGH_OWN
median_seconds() {
  sort -n | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f", m / 1e9 }'
}
least_seconds() { sort -n | awk 'NR == 1 { printf "%.4f", $1 / 1e9 }'; }
most_seconds() { sort -n | awk '{ v = $1 } END { printf "%.4f", v / 1e9 }'; }
interleave() {
  local rounds=$1 round function value wall cpu own
  shift
  local -A walls=() cpus=() owns=()
  for round in $(seq "$rounds"); do
    for function in "$@"; do
      value=$("$function") || exit 1
      read -r wall cpu own <<<"$value"
      walls[$function]+="$wall "
      cpus[$function]+="$cpu "
      [ -z "$own" ] || [ "$own" -lt 0 ] || owns[$function]+="$own "
    done
  done
  for function in "$@"; do
    MEDIAN[$function]=$(printf '%s\n' ${walls[$function]} | median_seconds)
    MEDIAN_CPU[$function]=$(printf '%s\n' ${cpus[$function]} | median_seconds)
    LOW_CPU[$function]=$(printf '%s\n' ${cpus[$function]} | least_seconds)
    HIGH_CPU[$function]=$(printf '%s\n' ${cpus[$function]} | most_seconds)
    if [ -n "${owns[$function]:-}" ]; then
      MEDIAN_OWN[$function]=$(printf '%s\n' ${owns[$function]} | median_seconds)
      LOW_OWN[$function]=$(printf '%s\n' ${owns[$function]} | least_seconds)
      HIGH_OWN[$function]=$(printf '%s\n' ${owns[$function]} | most_seconds)
    fi
  done
}

# peak_kib COMMAND...: the peak resident memory of COMMAND in KiB (/usr/bin/time -v).
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null </dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# report LABEL SECONDS BASELINE_LABEL BASELINE_SECONDS TARGET_RATIO
report() {
  awk -v label="$1" -v ours="$2" -v base_label="$3" -v base="$4" -v target="$5" 'BEGIN {
    ratio = (base > 0) ? ours / base : 0
    printf "%-44s %8.4f s\n%-44s %8.4f s\nratio %.2f (target at most %.1f): %s\n",
      label, ours, base_label, base, ratio, target, (ratio <= target) ? "ok" : "OVER TARGET"
  }'
}

# report_cpu LABEL FUNCTION BASELINE_LABEL BASELINE_FUNCTION: the processor-time medians of
# two interleaved contenders and their ratio.
report_cpu() {
  awk -v label="$1" -v ours="${MEDIAN_CPU[$2]}" -v base_label="$3" -v base="${MEDIAN_CPU[$4]}" 'BEGIN {
    printf "processor time: %s %.4f s, %s %.4f s, ratio %.2f\n", label, ours, base_label, base,
      (base > 0) ? ours / base : 0
  }'
}
