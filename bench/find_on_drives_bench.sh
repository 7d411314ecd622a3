#!/usr/bin/env bash
# FindOnDrives of a missing name over generated trees of 10,000, 100,000 and 1,000,000
# files (100 to a folder), side by side with `find DIR -name NAME -print -quit` and with
# baseline_readdir_walk, a plain readdir walk; then the run's two packer searches (two
# missing names in one process, the second over the kept listings) against two `find`
# runs over 200,000 and 1,000,000 files. Interleaved, medians; peak resident memory of the
# searching process (/usr/bin/time -v). Below 100,000 files a sample is ten runs of each
# (the times shown are per run).
# Targets: one search at most 1.0x find and 1.5x the readdir walk; the two searches at
# most 1.0x two finds, with at most 16 MiB at 200,000 files and 64 MiB at 1,000,000.
# Environment: TELKARO_BENCH_FILES (default "10000 100000 1000000"), TELKARO_BENCH_PAIR_FILES
# (default "200000 1000000"), TELKARO_BENCH_ROUNDS (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
rounds=${TELKARO_BENCH_ROUNDS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

tree=$tmp/c
export TELKARO_DRIVES="C=$tree" TELKARO_NODELAY=1

make_tree() {
  rm -rf "$tree"
  "$bin/make_bench_tree" tree "$tree" "$1"
}
# run_n COMMAND...: COMMAND $runs times in a row. A sample of a small tree is several runs,
# since the process times of one would be a few whole milliseconds.
runs=1
run_n() {
  local i
  for ((i = 0; i < runs; ++i)); do "$@" || return 1; done
}
ours() { (cd "$tree" && elapsed_ns run_n "$bin/services_bench" find NOSUCH.EXE); }
ours_pair() { (cd "$tree" && elapsed_ns "$bin/services_bench" find ARJ.EXE PKZIP.EXE); }
find_one() { elapsed_ns run_n find "$tree" -name NOSUCH.EXE -print -quit; }
two_finds() {
  elapsed_ns sh -c 'find "$1" -name ARJ.EXE -print -quit; find "$1" -name PKZIP.EXE -print -quit' \
    sh "$tree"
}
# The walk of a missing name ends with status 1 by design.
walk_missing() { "$bin/baseline_readdir_walk" "$tree" NOSUCH.EXE || true; }
walk() { elapsed_ns run_n walk_missing; }
peak_of() { (cd "$tree" && peak_kib "$bin/services_bench" find "$@"); }

echo "one search (wall-clock and processor-time medians; ratios to find and to the walk)"
printf '%-9s %-5s %9s %9s %9s %6s %6s %9s\n' files "" telkaro find readdir "/find" "/walk" peak
for files in ${TELKARO_BENCH_FILES:-10000 100000 1000000}; do
  make_tree "$files"
  peak=$(peak_of NOSUCH.EXE)
  runs=$((files < 100000 ? 10 : 1))
  interleave "$rounds" ours find_one walk
  runs=1
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then o=${MEDIAN[ours]} f=${MEDIAN[find_one]} w=${MEDIAN[walk]}; else
      o=${MEDIAN_CPU[ours]} f=${MEDIAN_CPU[find_one]} w=${MEDIAN_CPU[walk]}
    fi
    awk -v n="$files" -v k="$kind" -v o="$o" -v f="$f" -v w="$w" -v peak="$peak" -v runs="$((files < 100000 ? 10 : 1))" 'BEGIN {
      printf "%-9d %-5s %7.4f s %7.4f s %7.4f s %6.2f %6.2f %5.1f MiB\n", n, k, o / runs, f / runs, w / runs,
        (f > 0) ? o / f : 0, (w > 0) ? o / w : 0, peak / 1024 }'
  done
done
echo "two packer searches in one run against two finds"
printf '%-9s %-5s %9s %9s %6s %9s\n' files "" telkaro "2x find" ratio peak
for files in ${TELKARO_BENCH_PAIR_FILES:-200000 1000000}; do
  make_tree "$files"
  peak=$(peak_of ARJ.EXE PKZIP.EXE)
  interleave "$rounds" ours_pair two_finds
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then o=${MEDIAN[ours_pair]} f=${MEDIAN[two_finds]}; else
      o=${MEDIAN_CPU[ours_pair]} f=${MEDIAN_CPU[two_finds]}
    fi
    awk -v n="$files" -v k="$kind" -v o="$o" -v f="$f" -v peak="$peak" 'BEGIN {
      printf "%-9d %-5s %7.3f s %7.3f s %6.2f %5.1f MiB\n", n, k, o, f, (f > 0) ? o / f : 0,
        peak / 1024 }'
  done
done
rm -rf "$tree"
