#!/usr/bin/env bash
# FindOnDrives for a missing name over a generated tree of 100,000 files in 5,000 folders,
# side by side with `find DIR -name NAME -print -quit` over the same tree (target: 1.5x).
set -euo pipefail
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built benchmarks}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

. "$(dirname "$0")/bench_lib.sh"

# 50 top folders, each with 99 subfolders: 5,000 folders of 20 files each.
tree=$tmp/c
for top in $(seq -w 1 50); do
  for sub in $(seq -w 0 99); do
    if [ "$sub" = 00 ]; then dir=$tree/TOP$top; else dir=$tree/TOP$top/SUB$sub; fi
    mkdir -p "$dir"
    (cd "$dir" && touch FILE{01..20}.DAT)
  done
done
folders=$(find "$tree" -mindepth 1 -type d | wc -l)
files=$(find "$tree" -type f | wc -l)
echo "tree: $files files in $folders folders"

name=NOSUCH.EXE
export TELKARO_DRIVES="C=$tree" TELKARO_NODELAY=1
cd "$tree"
ours=$(best_seconds 5 : "$bin/services_bench" find "$name")
base=$(best_seconds 5 : find "$tree" -name "$name" -print -quit)
report "FindOnDrives $name" "$ours" "find -name $name -print -quit" "$base" 1.5
