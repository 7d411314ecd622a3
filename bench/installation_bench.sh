#!/usr/bin/env bash
# The whole scripted demo installation (diskette on A:, C: with an AUTOEXEC.BAT) side by
# side with a baseline script that does the same file work with standard tools: the four
# parts copied and unzipped, the directory tree, the moves and copies of the extras, the
# three inner archives unzipped, the generated files written (target: at most 2x). Also
# the installer's peak resident memory during the run (target: under 12 MiB).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
bin=${TELKARO_BENCH_BIN:?set TELKARO_BENCH_BIN to the folder of the built binaries}
dist=${TELKARO_BENCH_DIST:-$(dirname "$bin")/demo-dist}
runs=${TELKARO_BENCH_RUNS:-5}
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT

keys=$tmp/keys
printf '\n\n\n\n\nHans\nMeier\nhansi\ngeheim\nDemo-Box\n<BS>2\n\n\n\n\n\n\n\n\n\n<BS>1\n\n\n\n\n\n ' >"$keys"

fresh_pc() {
  rm -rf "$tmp/pc"
  TELKARO_BIN=$bin TELKARO_DIST=$dist "$top/tools/make-demo-pc.sh" "$tmp/pc" diskette >/dev/null
}

# One installation; prints its wall-clock nanoseconds. With "memory" it also polls the
# installer's peak resident set (VmHWM) while it runs and keeps the last value in $tmp/hwm.
install_once() {
  local start end pid hwm=0 line
  start=$(date +%s%N)
  (cd "$tmp/pc/a" && TELKARO_DRIVES=$(cat "$tmp/pc/drives") TELKARO_KEYS=$keys \
    TELKARO_CLOCK=2026-03-05T14:05:09 TELKARO_NODELAY=1 exec "$bin/telkaro" BATCH \
    >/dev/null 2>&1 </dev/null) &
  pid=$!
  if [ "${1:-}" = memory ]; then
    while kill -0 "$pid" 2>/dev/null; do
      line=$(grep VmHWM "/proc/$pid/status" 2>/dev/null || true)
      if [ -n "$line" ]; then hwm=$(echo "$line" | awk '{ print $2 }'); fi
      sleep 0.002
    done
    echo "$hwm" >"$tmp/hwm"
  fi
  local status=0
  wait "$pid" || status=$?
  end=$(date +%s%N)
  if [ "$status" != 3 ]; then
    echo "the installation ended with exit status $status instead of 3" >&2
    exit 1
  fi
  echo $((end - start))
}

# The baseline's inputs, prepared untimed: the parts' contents as plain ZIP archives (the
# distribution's four parts hold the same files) and the generated files of a reference
# installation.
fresh_pc
install_once >/dev/null
reference=$tmp/reference
mkdir -p "$reference"
cp -r "$tmp/pc/c/BOX" "$reference/BOX"
cp "$tmp/pc/c/AUTOEXEC.BAT" "$reference/AUTOEXEC.NEU"
generated=(APACK.BAT BPACK.BAT BOX.BAT FAX.BAT FAXINIT.CFG FILEBASE.PRT GESCHENK.CFG GIFGUCK.BAT
  KLINGEL.BAT MAKELIST.BAT MELDUNG.BAT NETZCALL.CFG NO_LOGIN.CFG SERIAL.CFG TAMOBBS.CFG
  TAMOBBS.USR TAMOGAME.CFG TAMOLEVE.CFG TAMOZEIT.CFG TAPE.BAT TIMESYNC.BAT W.BAT ZT_TOSS.BAT)
parts=$tmp/parts
mkdir -p "$parts/work"
(
  cd "$top/tools/demo-dist"
  for inner in *.ZIP; do (cd "$inner" && zip -q -X "$parts/work/$inner" ./*); done
  n=0
  for file in *; do
    [ -d "$file" ] && continue
    n=$((n % 4 + 1))
    zip -q -X -j "$parts/PART$n.ZIP" "$file"
  done
  n=0
  for inner in "$parts"/work/*.ZIP; do
    n=$((n % 4 + 1))
    zip -q -X -j "$parts/PART$n.ZIP" "$inner"
  done
)

baseline_once() {
  local start end box=$tmp/pc/c/BOX
  start=$(date +%s%N)
  mkdir "$box"
  for n in 1 2 3 4; do
    cp "$parts/PART$n.ZIP" "$box/QVX325_$n.EXE"
    (cd "$box" && unzip -q -o "QVX325_$n.EXE" && rm "QVX325_$n.EXE")
  done
  cp "$reference/AUTOEXEC.NEU" "$tmp/pc/c/AUTOEXEC.NEU"
  mv "$tmp/pc/c/AUTOEXEC.BAT" "$tmp/pc/c/AUTOEXEC.ALT"
  mv "$tmp/pc/c/AUTOEXEC.NEU" "$tmp/pc/c/AUTOEXEC.BAT"
  cp "$tmp/pc/c/AUTOEXEC.BAT" "$tmp/pc/c/AUTOEXEC.BOX"
  cp "$reference/BOX/DOCUMENT/AUTOEXEC.TXT" "$box/AUTOEXEC.TXT"
  (
    cd "$box"
    mkdir CD-ROM DOCUMENT FILELIST FILEBASE GAMES GAMES/VOVIDAV IBMDFUE MENUES NETZ NETZ/PACKETE \
      NETZ/FILES NETZ/TEMP PROT TEXTE UPLOAD0
    for name in "${generated[@]}"; do cp "$reference/BOX/$name" "$name"; done
    mv VOVE.EXE MENUES/
    cp MENU8.XXX MENUES/MENU8.ME
    mv TAMOCIAO.MEN ./*.TX ./*.ANS ./*.XXX EDITMEN.ZIP EDITMEN.DOC CDMENUES.ZIP MENUES/
    unzip -q -o GSZ0202.ZIP GCOLORS.EXE GSZ.EXE
    unzip -q -o X00-202.ZIP X00.EXE XU.EXE X00.SYS
    mv GCOLORS.EXE GSZ.EXE PROT/
    mv GSZ0202.ZIP X00-202.ZIP RE-RIDOV.ARJ IBMDFUE/
    cp VO-VIDAV.ZIP IBMDFUE/
    mv VO-VIDAV.ZIP GAMES/VOVIDAV/
    cp "$reference"/BOX/FILEBASE/* FILEBASE/
    cp "$reference"/BOX/PROT/*.BAT "$reference/BOX/PROT/README.TXT" PROT/
    rm MENUES/CDMENUES.ZIP
    cp "$reference"/BOX/MENUES/MENU[129].ME "$reference/BOX/MENUES/MEN.BAT" MENUES/
    cp "$reference"/BOX/MENUES/*.MEN "$reference"/BOX/MENUES/*.TXT MENUES/
    (cd GAMES/VOVIDAV && unzip -q -o VO-VIDAV.ZIP &&
      cp "$reference/BOX/GAMES/VOVIDAV/VO-VIDAV.CFG" VO-VIDAV.CFG)
    rm PKUNZIP.EXE MENUES/*.XXX
    mv ./*.DOC ./*.TXT FDBATCH.ZIP DOCUMENT/
    cp "$reference/BOX/BOX.BAT" ../BOX.BAT
  )
  end=$(date +%s%N)
  echo $((end - start))
}

best_ours="" best_base=""
for _ in $(seq "$runs"); do
  fresh_pc
  t=$(install_once)
  if [ -z "$best_ours" ] || [ "$t" -lt "$best_ours" ]; then best_ours=$t; fi
  fresh_pc
  t=$(baseline_once)
  if [ -z "$best_base" ] || [ "$t" -lt "$best_base" ]; then best_base=$t; fi
done
# The baseline must have produced the same tree as the installer (file names).
(cd "$tmp/pc/c" && find . | sort) >"$tmp/baseline.list"
fresh_pc
install_once memory >/dev/null
(cd "$tmp/pc/c" && find . | sort) >"$tmp/installer.list"
if ! diff -q "$tmp/installer.list" "$tmp/baseline.list" >/dev/null; then
  echo "note: the baseline's file tree differs from the installer's:"
  diff "$tmp/installer.list" "$tmp/baseline.list" | head -20
fi
hwm_kib=$(cat "$tmp/hwm")

awk -v ours="$best_ours" -v base="$best_base" -v hwm="$hwm_kib" -v runs="$runs" 'BEGIN {
  ratio = ours / base
  printf "%-40s %8.3f s\n", "telkaro demo installation (best of " runs ")", ours / 1e9
  printf "%-40s %8.3f s\n", "baseline with cp, mv, unzip", base / 1e9
  printf "ratio %.2f (target at most 2.0): %s\n", ratio, (ratio <= 2.0) ? "ok" : "OVER TARGET"
  printf "installer peak resident memory %.1f MiB (target under 12 MiB): %s\n", hwm / 1024,
    (hwm / 1024 < 12) ? "ok" : "OVER TARGET"
}'
