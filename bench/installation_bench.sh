#!/usr/bin/env bash
# The whole scripted demo installation (diskette on A:, C: with an AUTOEXEC.BAT) side by
# side with baseline_installation, one process doing the same file work (descrambling and
# unzipping the parts, the tree, the moves and copies of the extras, the inner archives,
# the generated files copied from a reference run) in its strong form: fully static, a
# member reader of its own on zlib, buffers not zeroed. The same baseline on the shared
# libzip (baseline_installation_libzip) is the second line. Measured with the demo
# distribution as it is and with each part padded by an incompressible file of 1, 19 and
# 190 MB; interleaved, medians with the spread. Also the processor time of the installer's
# own process alone (its child programs left out) and its peak resident memory.
# Targets: at most 2.5x the strong baseline with the demo parts, at most 1.3x with parts of
# 19 MB and more; the installer process alone at most the strong baseline's whole run.
# Each run is timed to the microsecond by run_timed.
# Environment: TELKARO_BENCH_PART_MB (default "0 1 19 190"), TELKARO_BENCH_ROUNDS (7).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
demo_dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
rounds=${TELKARO_BENCH_ROUNDS:-7}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

keys=$tmp/keys
demo_keys "$keys"
dist=$demo_dist

fresh_pc() {
  chmod -R u+w "$tmp/pc" 2>/dev/null || true
  rm -rf "$tmp/pc"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" diskette >/dev/null
  drives=$(cat "$tmp/pc/drives")  # read here, untimed, not by a process inside the timed run
}

run_installer() {
  local status=0
  (cd "$tmp/pc/a" && TELKARO_DRIVES=$drives TELKARO_KEYS=$keys \
    TELKARO_CLOCK=2026-03-05T14:05:09 TELKARO_NODELAY=1 exec "$@" "$bin/telkaro" BATCH \
    >/dev/null 2>&1 </dev/null) || status=$?
  # The demo run ends with exit status 3 (the closing "reboot" request).
  [ "$status" = 3 ] || { echo "the installation ended with exit status $status" >&2; return 1; }
}

# Timed to the microsecond by run_timed (a demo run takes a few milliseconds).
installer() {
  fresh_pc
  TELKARO_DRIVES=$drives TELKARO_KEYS=$keys TELKARO_CLOCK=2026-03-05T14:05:09 \
    TELKARO_NODELAY=1 timed_ns -C "$tmp/pc/a" -s 3 "$bin/telkaro" BATCH
}
baseline() {
  fresh_pc
  timed_ns "$bin/baseline_installation" "$tmp/pc/a" "$tmp/pc/c" "$tmp/reference"
}
libzip() {
  fresh_pc
  timed_ns "$bin/baseline_installation_libzip" "$tmp/pc/a" "$tmp/pc/c" "$tmp/reference"
}

# Wall-clock medians, then processor time (user and system, the child programs included)
# with the least and the most of a round; then the installer's own process alone (its
# children left out) against the strong baseline's whole run.
printf '%-10s %-5s %10s %10s %7s %10s %7s %10s\n' "part" "" "telkaro" "baseline" "ratio" \
  "libzip" "ratio" "peak"
for mb in ${TELKARO_BENCH_PART_MB:-0 1 19 190}; do
  if [ "$mb" = 0 ]; then
    dist=$demo_dist
  else
    # The demo files plus one incompressible file per part (the builder puts the four
    # largest files into different parts).
    rm -rf "$tmp/source" "$tmp/dist"
    cp -r "$top/distribution/demo-dist" "$tmp/source"
    for n in 1 2 3 4; do head -c $((mb * 1000 * 1000)) /dev/urandom >"$tmp/source/PAD$n.DAT"; done
    "$bin/telkaro-mkdist" "$tmp/source" "$tmp/dist/disk" >/dev/null
    rm -rf "$tmp/source"
    mkdir -p "$tmp/dist/download" && : >"$tmp/dist/download/QUVIX325.ZIP"
    dist=$tmp/dist
  fi
  # The reference installation whose generated files the baseline copies (untimed).
  fresh_pc
  run_installer
  rm -rf "$tmp/reference" && mkdir -p "$tmp/reference"
  cp -r "$tmp/pc/c/BOX" "$tmp/reference/BOX"
  cp "$tmp/pc/c/AUTOEXEC.BAT" "$tmp/reference/AUTOEXEC.NEU"
  (cd "$tmp/pc/c" && find . | sort) >"$tmp/installer.list"
  for program in baseline_installation baseline_installation_libzip; do
    fresh_pc
    "$bin/$program" "$tmp/pc/a" "$tmp/pc/c" "$tmp/reference"
    (cd "$tmp/pc/c" && find . | sort) >"$tmp/baseline.list"
    if ! diff -q "$tmp/installer.list" "$tmp/baseline.list" >/dev/null; then
      echo "the file tree of $program differs from the installer's:" >&2
      diff "$tmp/installer.list" "$tmp/baseline.list" | head -20 >&2
      exit 1
    fi
    if ! diff -r "$tmp/reference/BOX" "$tmp/pc/c/BOX" >/dev/null; then
      echo "the files $program wrote differ from the installer's" >&2
      exit 1
    fi
  done
  fresh_pc
  run_installer /usr/bin/time -v -o "$tmp/time"
  peak=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time")
  interleave "$rounds" installer baseline libzip
  part=$(stat -c %s "$dist/disk/QVX325_1.IDX")
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then
      ours=${MEDIAN[installer]} base=${MEDIAN[baseline]} zip=${MEDIAN[libzip]}
    else
      ours=${MEDIAN_CPU[installer]} base=${MEDIAN_CPU[baseline]} zip=${MEDIAN_CPU[libzip]}
    fi
    awk -v part="$part" -v kind="$kind" -v ours="$ours" -v base="$base" -v zip="$zip" \
      -v peak="$peak" 'BEGIN {
      printf "%7.1f MB %-5s %8.4f s %8.4f s %7.2f %8.4f s %7.2f %6.1f MiB\n", part / 1e6, kind,
        ours, base, (base > 0) ? ours / base : 0, zip, (zip > 0) ? ours / zip : 0, peak / 1024 }'
  done
  awk -v ours="${MEDIAN_CPU[installer]}" -v ours_low="${LOW_CPU[installer]}" \
    -v ours_high="${HIGH_CPU[installer]}" -v base="${MEDIAN_CPU[baseline]}" \
    -v base_low="${LOW_CPU[baseline]}" -v base_high="${HIGH_CPU[baseline]}" \
    -v own="${MEDIAN_OWN[installer]:-0}" -v own_low="${LOW_OWN[installer]:-0}" \
    -v own_high="${HIGH_OWN[installer]:-0}" -v rounds="$rounds" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "%10s cpu spread over %d rounds: telkaro %.4f-%.4f s, baseline %.4f-%.4f s\n", "",
      rounds, ours_low, ours_high, base_low, base_high
    printf "%10s the installer process alone: %.4f s (%.4f-%.4f), %.2f of the baseline run\n",
      "", own, own_low, own_high, (base > 0) ? own / base : 0
    printf "%10s load average %s\n", "", load }'
  rm -rf "$tmp/dist" "$tmp/reference"
done
