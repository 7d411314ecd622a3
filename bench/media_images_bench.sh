#!/usr/bin/env bash
# Media as image files against the same media as folders, whole installations interleaved
# (medians):
#   - the CD-mode installation from a CD of 200 areas whose description lists name 100,000
#     and 1,000,000 files (empty ones: an ISO 9660 image holds the bytes of its files), the
#     CD as an ISO image read in place against the same CD as a folder (both ro,free=0,
#     both started with --start E:\); target: the image at most 1.2x the folder;
#   - the four-diskette installation (Ctrl-F4 at each prompt) from the diskette images,
#     unpacked at the start, against the same diskettes as folders.
# Peak resident memory of the installer from /usr/bin/time -v.
# Environment: TELKARO_BENCH_LINES (default "100000 1000000"), TELKARO_BENCH_ROUNDS
# (default 5; 3 at 1,000,000 lines; 15 for the diskettes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$here/bench_lib.sh"

keys=$tmp/keys
demo_keys "$keys" x
cd_folder=$tmp/cd
cd_image=$tmp/cd.iso

fresh_pc() {
  chmod -R u+w "$tmp/pc" 2>/dev/null || true
  rm -rf "$tmp/pc"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/distribution/make-demo-pc.sh" "$tmp/pc" "$@" >/dev/null
}

# run_cd MEDIUM [PREFIX…]: one CD-mode installation from E:\FULL.LST with E: on MEDIUM.
run_cd() {
  local medium=$1 status=0
  shift
  (cd "$tmp" && TELKARO_DRIVES="C=$tmp/pc/c;D=$tmp/pc/d,size=2M;E=$medium,ro,free=0" \
    TELKARO_KEYS=$keys TELKARO_CLOCK=2026-03-05T14:05:09 TELKARO_NODELAY=1 TMPDIR=$tmp \
    exec "$@" "$bin/telkaro" --start 'E:\' BATCH 'E:\FULL.LST' >/dev/null 2>&1 </dev/null) ||
    status=$?
  [ "$status" = 3 ] || { echo "the CD installation ended with exit status $status" >&2; return 1; }
}
cd_folder_run() {
  fresh_pc cd --folders
  elapsed_ns run_cd "$cd_folder"
}
cd_image_run() {
  fresh_pc cd --folders
  elapsed_ns run_cd "$cd_image"
}

printf '%-8s %-5s %10s %10s %7s %10s %10s\n' lines "" folder image ratio "peak fold" "peak img"
for lines in ${TELKARO_BENCH_LINES:-100000 1000000}; do
  rm -rf "$cd_folder" "$cd_image"
  "$bin/make_bench_tree" cd "$cd_folder" 200 "$lines" empty
  cp "$dist/disk/"* "$cd_folder/"
  xorriso -as mkisofs -quiet -iso-level 1 -o "$cd_image" "$cd_folder" 2>/dev/null
  for medium in folder image; do
    fresh_pc cd --folders
    run_cd "$([ $medium = folder ] && echo "$cd_folder" || echo "$cd_image")" \
      /usr/bin/time -v -o "$tmp/time.$medium"
  done
  peak_folder=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time.folder")
  peak_image=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$tmp/time.image")
  rounds=${TELKARO_BENCH_ROUNDS:-$([ "$lines" -ge 1000000 ] && echo 3 || echo 5)}
  interleave "$rounds" cd_folder_run cd_image_run
  for kind in wall cpu; do
    if [ "$kind" = wall ]; then
      f=${MEDIAN[cd_folder_run]} i=${MEDIAN[cd_image_run]}
    else
      f=${MEDIAN_CPU[cd_folder_run]} i=${MEDIAN_CPU[cd_image_run]}
    fi
    awk -v lines="$lines" -v kind="$kind" -v f="$f" -v i="$i" -v pf="$peak_folder" -v pi="$peak_image" '
      BEGIN { printf "%-8d %-5s %8.3f s %8.3f s %7.2f %6.1f MiB %6.1f MiB\n",
              lines, kind, f, i, (f > 0 ? i / f : 0), pf / 1024, pi / 1024 }'
  done
  rm -rf "$cd_folder" "$cd_image"
done

# The four diskettes: the part prompts answered with Ctrl-F4.
diskette_keys=$tmp/diskette-keys
printf '\n\n\n\n\n<Ctrl-F4><Ctrl-F4><Ctrl-F4>Hans\nMeier\nhansi\ngeheim\nDemo-Box\n<BS>2\n\n\n\n\n\n\n\n\n\n<BS>1\n\n\n\n\n\n ' \
  >"$diskette_keys"
run_diskettes() {
  timed_ns -C "$(cat "$tmp/pc/start")" -s 3 /usr/bin/env TELKARO_DRIVES="$(cat "$tmp/pc/drives")" \
    TELKARO_KEYS="$diskette_keys" TELKARO_CLOCK=2026-03-05T14:05:09 TELKARO_NODELAY=1 TMPDIR="$tmp" \
    "$bin/telkaro" $(cat "$tmp/pc/args")
}
diskette_folders() {
  fresh_pc diskettes --folders
  run_diskettes
}
diskette_images() {
  fresh_pc diskettes
  run_diskettes
}
interleave "${TELKARO_BENCH_ROUNDS:-15}" diskette_folders diskette_images
printf '\n%-10s %-5s %10s %10s %7s\n' diskettes "" folders images ratio
for kind in wall cpu; do
  if [ "$kind" = wall ]; then
    f=${MEDIAN[diskette_folders]} i=${MEDIAN[diskette_images]}
  else
    f=${MEDIAN_CPU[diskette_folders]} i=${MEDIAN_CPU[diskette_images]}
  fi
  awk -v kind="$kind" -v f="$f" -v i="$i" '
    BEGIN { printf "%-10s %-5s %8.4f s %8.4f s %7.2f\n", "4 x 1.44M", kind, f, i, (f > 0 ? i / f : 0) }'
done
