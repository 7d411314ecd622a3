#!/usr/bin/env bash
# Waiting for a key in a terminal: the installer at its first input field (the blinking
# cursor of the line editor) under tmux, watched for 10 s: the wake-ups per second (poll
# and read calls, counted with strace -c) and the processor time taken (from /proc).
# Target: at most 5 wake-ups per second and under 0.1 % of one core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
seconds=${TELKARO_BENCH_SECONDS:-10}
for tool in tmux strace; do
  command -v "$tool" >/dev/null || { echo "key_wait: $tool is missing, skipped"; exit 0; }
done
tmp=$(mktemp -d)
session=telkaro-bench-$$
trap 'tmux kill-session -t "$session" 2>/dev/null || true; chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" diskette >/dev/null
tmux new-session -d -s "$session" -x 80 -y 25 \
  "cd '$tmp/pc/a' && TELKARO_DRIVES='$(cat "$tmp/pc/drives")' exec '$bin/telkaro' BATCH"
pid=""
for _ in $(seq 100); do
  pid=$(tmux list-panes -t "$session" -F '#{pane_pid}')
  [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$bin/telkaro")" ] && break
  sleep 0.05
done
sleep 2  # past the start, at the first field
# Processor time from /proc (nanoseconds on a processor, from the scheduler).
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
before=$(cpu_ns "$pid")
start=$(date +%s%N)
sleep "$seconds"
after=$(cpu_ns "$pid")
end=$(date +%s%N)
strace -q -c -f -p "$pid" -o "$tmp/strace" -e trace=poll,ppoll,read,pselect6,select,nanosleep,clock_nanosleep &
tracer=$!
sleep "$seconds"
kill -INT "$tracer"
wait "$tracer" 2>/dev/null || true
[ "$(tmux list-panes -t "$session" -F '#{pane_pid}')" = "$pid" ] ||
  { echo "key wait: the installer ended early" >&2; exit 1; }
# Rows: % time, seconds, usecs/call, calls, [errors,] syscall.
calls=$(awk '$NF ~ /^(poll|ppoll|pselect6|select|nanosleep|clock_nanosleep)$/ { n += $4 } END { print n + 0 }' "$tmp/strace")
awk -v calls="$calls" -v s="$seconds" -v used="$((after - before))" \
  -v wall="$((end - start))" 'BEGIN {
  rate = calls / s
  share = 100 * used / wall
  printf "key wait: %.1f wake-ups per second (target at most 5): %s\n", rate, (rate <= 5) ? "ok" : "OVER TARGET"
  printf "key wait: %.3f %% of one core over %d s (target under 0.1 %%): %s\n", share, s, (share < 0.1) ? "ok" : "OVER TARGET"
}'
