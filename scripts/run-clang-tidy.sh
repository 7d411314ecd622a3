#!/usr/bin/env bash
# Checks every source file of this tree in a build's compile_commands.json with clang-tidy
# (the checks of .clang-tidy: identifier naming, a few readability and bug-prone checks),
# files in parallel. Prints the findings and fails when there is one.
# Usage: scripts/run-clang-tidy.sh BUILD_DIR [JOBS]  (JOBS: default the processor count)
# Exit status 77 (a skipped test) where clang-tidy is not installed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [JOBS]" >&2
  exit 2
fi
build=$1
jobs=${2:-$(nproc)}
if ! command -v clang-tidy >/dev/null || ! command -v run-clang-tidy >/dev/null; then
  echo "$0: clang-tidy is not installed (Debian package clang-tidy); nothing checked" >&2
  exit 77
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "$0: $build/compile_commands.json is missing; configure the build first" >&2
  exit 2
fi
# The build's flags are g++'s: a warning option clang does not know (-Wno-restrict) is no
# finding. Headers are checked where they lie in the tree's folders (not in build folders).
# Shown are the findings alone: not the colours, each file's command line, nor the count
# of warnings suppressed in system headers.
run-clang-tidy -quiet -p "$build" -j "$jobs" -extra-arg=-Wno-unknown-warning-option \
  -header-filter="^$top/[a-z]+/" "^$top/" 2>&1 |
  sed -e 's/\x1b\[[0-9;]*m//g' |
  { grep -v -E '^(clang-tidy(-[0-9]+)? .*|[0-9]+ warnings? generated\.)$' || true; }
