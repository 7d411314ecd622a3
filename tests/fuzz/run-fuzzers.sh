#!/usr/bin/env bash
# Builds the libFuzzer executables with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz and runs every fuzz target for SECONDS (default 30), as many at a time as
# there are processors. Prints per target its executions per second and total executions;
# fails when a target crashes or breaks an invariant.
#
#   tests/fuzz/run-fuzzers.sh          # the short run of the test command (30 s each)
#   tests/fuzz/run-fuzzers.sh 3600     # a longer run: one hour per target
#
# Each target starts from its seed corpus and regression inputs and keeps what it learns
# in build-fuzz/fuzz-corpus/<target>/ (not in the source tree). A crashing input is saved
# as build-fuzz/fuzz-crashes/<target>/crash-*; minimise it with
#   build-fuzz/bin/<target>_fuzzer -minimize_crash=1 -runs=100000 <crash file>
# and add it to tests/fuzz/regressions/<target>/ so that the normal tests run it.
set -euo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]  (a whole number of seconds per target, default 30)" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$top/build-fuzz
targets=(write_ansi edit_line cd_lines autoexec_line number_text main_areas dos_path zip_reader dosbox_conf media_image key_script)

# The compiler: TELKARO_FUZZ_CLANG (a clang++ command) if set, else the newest Debian clang
# (Debian's clang with libclang-rt-NN-dev for the fuzzer runtime).
cxx=${TELKARO_FUZZ_CLANG:-}
if [ -z "$cxx" ]; then
  for candidate in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++; do
    if command -v "$candidate" >/dev/null; then cxx=$candidate; break; fi
  done
fi
if [ -z "$cxx" ] || ! command -v "$cxx" >/dev/null; then
  echo "$0: clang++ is needed (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 2
fi

cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELKARO_SANITIZE=ON -DTELKARO_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}" >/dev/null

logs=$build/fuzz-logs
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local target=$1 corpus=$build/fuzz-corpus/$1 crashes=$build/fuzz-crashes/$1
  mkdir -p "$corpus" "$crashes"
  # -close_fd_mask=1: the targets' console transcript is of no use; libFuzzer reports on stderr.
  "$build/bin/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -close_fd_mask=1 -artifact_prefix="$crashes/" \
    "$corpus" "$here/corpus/$target" "$here/regressions/$target" >"$logs/$target.log" 2>&1
}

# Run the targets, at most nproc at a time.
jobs_max=$(nproc)
declare -A pid_of
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$target" &
  pid_of[$target]=$!
done

failed=0
printf '%-15s %12s %16s  %s\n' target exec/s executions result
for target in "${targets[@]}"; do
  status=0
  wait "${pid_of[$target]}" || status=$?
  log=$logs/$target.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    result="CRASH (exit $status), see $log and $build/fuzz-crashes/$target/"
    failed=1
  fi
  printf '%-15s %12s %16s  %s\n' "$target" "${rate:-?}" "${execs:-?}" "$result"
done
exit "$failed"
