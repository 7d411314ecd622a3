#!/usr/bin/env bash
# The scripted demo installation as a preview (--preview, overlays on every writable
# drive) side by side with the same installation as a real run that records its changes
# (--changes), which costs the same two snapshots of the drives; on a C: that holds 0,
# 10,000 and 100,000 files besides the demo's own. Interleaved, medians. A preview may cost
# a snapshot of the drives and the overlays, not a walk of the drives per child program.
# Target: at most 1.5x at 100,000 files.
# Environment: TELKARO_BENCH_FILES (default "0 10000 100000"), TELKARO_BENCH_ROUNDS (7).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
rounds=${TELKARO_BENCH_ROUNDS:-7}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

keys=$tmp/keys
demo_keys "$keys"

# The demo PC with `files` empty files on C:, laid out once per size and copied for each run
# (untimed), so that every run starts on the same tree.
master_pc() {
  rm -rf "$tmp/master"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/master" diskette \
    >/dev/null
  [ "$1" = 0 ] || "$bin/make_bench_tree" tree "$tmp/master/c/BIG" "$1" >/dev/null
}
fresh_pc() {
  rm -rf "$tmp/pc"
  cp -a "$tmp/master" "$tmp/pc"
  # The drive map names the master's folders: the same map for the copy.
  drives=$(sed "s|$tmp/master|$tmp/pc|g" "$tmp/master/drives")
}

run_as() {
  fresh_pc
  TELKARO_DRIVES=$drives TELKARO_KEYS=$keys TELKARO_CLOCK=2026-03-05T14:05:09 \
    TELKARO_NODELAY=1 timed_ns -C "$tmp/pc/a" -s 3 "$bin/telkaro" "$@" BATCH
}
preview() { run_as --preview --changes "$tmp/changes"; }
recorded() { run_as --changes "$tmp/changes"; }

printf '%-8s %-5s %10s %10s %7s\n' "files" "" "preview" "--changes" "ratio"
for files in ${TELKARO_BENCH_FILES:-0 10000 100000}; do
  master_pc "$files"
  # Both must end as the demo installation does, and forecast what the real run did.
  preview >/dev/null
  sed 1d "$tmp/changes" | sed "s|$tmp/pc|PC|g" >"$tmp/preview.record"
  recorded >/dev/null
  sed 1d "$tmp/changes" | sed "s|$tmp/pc|PC|g" >"$tmp/real.record"
  if ! diff -q "$tmp/preview.record" "$tmp/real.record" >/dev/null; then
    echo "the preview's record differs from the real run's:" >&2
    diff "$tmp/preview.record" "$tmp/real.record" | head -20 >&2
    exit 1
  fi
  interleave "$rounds" preview recorded
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then ours=${MEDIAN[preview]} base=${MEDIAN[recorded]}; else
      ours=${MEDIAN_CPU[preview]} base=${MEDIAN_CPU[recorded]}
    fi
    awk -v files="$files" -v kind="$kind" -v ours="$ours" -v base="$base" 'BEGIN {
      printf "%-8s %-5s %8.4f s %8.4f s %7.2f\n", files, kind, ours, base,
        (base > 0) ? ours / base : 0 }'
  done
done
