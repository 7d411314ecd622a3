#!/usr/bin/env bash
# Makes the source folder of the DOS demo distribution: a copy of distribution/demo-dist in which
# every program stand-in (.EXE or .COM with the stand-in marker, inner archives included)
# is the nasm-built DOS form of the same stand-in (stand_in.asm), so that DOSBox can run the
# installed BBS; and OUT/pc with DOS forms of the demo PC's own programs (KEYB.COM, ARJ.EXE,
# PKZIP.EXE). The host command interpreter still recognises each one by its text.
# BBS.EXE ends with exit code 9 and TAMOBBS.EXE with 2, which end the line start batch BOX.BAT;
# the others with 0. BBS.EXE started for a line first answers one call on the line's COM port
# (stand_in.asm, -DANSWER).
# With --dos-form it turns the one stand-in FILE (the distribution's TELKARO.EXE, written by
# telkaro-mkdist) into its DOS form in place.
# Usage: make-dos-demo-source.sh DEMO_DIST_SOURCE OUT NASM
#        make-dos-demo-source.sh --dos-form FILE NASM
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 DEMO_DIST_SOURCE OUT NASM | --dos-form FILE NASM" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
nasm=$3

# dos_form FILE: FILE (a text stand-in) becomes its DOS form in place.
dos_form() {
  local file=$1 name code text answer=()
  name=$(basename "$file")
  case $name in
    BBS.EXE) code=9 answer=(-DANSWER) ;;
    TAMOBBS.EXE) code=2 ;;
    *) code=0 ;;
  esac
  text=$(mktemp)
  sed -e 's/It is not a DOS program and does nothing\./Under DOS it only says that it started, and with which parameters./' \
    -e 's/not a DOS program/under DOS only a program that says it started/' \
    -e 's/kein DOS-Programm\./unter DOS nur ein Programm, das seinen Start meldet./' "$file" >"$text"
  "$nasm" -f bin -DTEXT="\"$text\"" -DEXITCODE=$code "${answer[@]}" -o "$file" "$here/stand_in.asm"
  rm -f "$text"
}

if [ "$1" = --dos-form ]; then
  dos_form "$2"
  exit 0
fi
source=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cp -R "$source" "$out/dist"
mkdir -p "$out/pc"

while IFS= read -r -d '' file; do
  if head -c 17 "$file" | grep -q '^TELKARO STAND-IN:'; then dos_form "$file"; fi
done < <(find "$out/dist" -type f \( -name '*.EXE' -o -name '*.COM' \) -print0)

# The demo PC's programs, with the texts distribution/make-demo-pc.sh gives their text forms.
pc_program() {
  printf 'TELKARO STAND-IN: program\r\n%s of the telkaro demo PC: a stand-in for %s.\r\nIt is not a DOS program and does nothing.\r\n' \
    "$1" "$2" >"$out/pc/$1"
  dos_form "$out/pc/$1"
}
pc_program KEYB.COM "the DOS keyboard driver"
pc_program ARJ.EXE "the ARJ packer"
pc_program PKZIP.EXE "the PKZIP packer"
