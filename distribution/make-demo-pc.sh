#!/usr/bin/env bash
# Lays out a fresh demo PC for the installer in PCDIR:
#   PCDIR/a   diskette A: with the distribution (write-protected; "diskette", the default)
#   diskettes: the distribution on four diskette images PCDIR/disk1.img .. disk4.img (1.44 MB
#             FAT12), one set of media in drive A: (Ctrl-F4 puts the next one in), the
#             installer started with --start A:\ (its directory lies on no host folder);
#             with --folders the four diskettes as folders PCDIR/disk1 .. PCDIR/disk4
#   PCDIR/c   hard disk C: with an AUTOEXEC.BAT and stand-ins of ARJ and PKZIP in C:\UTIL
#   PCDIR/d   a small RAM drive D:
#   download: the unpacked download with QUVIX325.ZIP in PCDIR/c/QUVIX (C:\QUVIX)
#   cd:       a CD drive with the distribution, the area list E:\AREAS.LST and FILES.BBS
#             description lists as an ISO 9660 image PCDIR/cd.iso (write-protected, no
#             free space, as a CD-ROM; the installer started with --start E:\); with
#             --folders the CD is the folder PCDIR/e
#   dosbox:   as diskette, from the DOS demo distribution (demo_distribution_dos): every
#             program on the PC is a stand-in DOSBox can run
# and writes PCDIR/drives (the TELKARO_DRIVES text), PCDIR/dosbox.conf (a DOSBox
# configuration that mounts the same drives), PCDIR/start (the host folder to start the
# installer in) and PCDIR/args (its start parameters).
# The binaries come from $TELKARO_BIN (default <repo>/build/bin), the built distribution
# from $TELKARO_DIST (default <repo>/build/demo-dist, see the demo_distribution target).
# Usage: distribution/make-demo-pc.sh PCDIR [diskette|diskettes|download|cd|dosbox] [--folders]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
folders=
if [ "${3:-}" = --folders ]; then
  folders=1
  set -- "$1" "$2"
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PCDIR [diskette|diskettes|download|cd|dosbox] [--folders]" >&2
  exit 2
fi
kind=${2:-diskette}
case $kind in diskette | diskettes | download | cd | dosbox) ;; *)
  echo "$0: unknown kind '$kind' (diskette, diskettes, download, cd or dosbox)" >&2
  exit 2
  ;;
esac
bin=${TELKARO_BIN:-$top/build/bin}
dist=${TELKARO_DIST:-$top/build/demo-dist}
needed_files=("$dist/disk/QVX325_1.IDX" "$dist/download/QUVIX325.ZIP")
if [ "$kind" = diskettes ]; then
  if [ -n "$folders" ]; then
    needed_files+=("$dist/diskettes/DISK4/QVX325_4.IDX")
  else
    needed_files+=("$dist/diskette-images/DISK4.IMG")
  fi
fi
for needed in "${needed_files[@]}"; do
  if [ ! -f "$needed" ]; then
    echo "$0: $needed is missing; build the target demo_distribution first" >&2
    exit 1
  fi
done
if [ "$kind" = dosbox ] && [ ! -f "$dist/pc/KEYB.COM" ]; then
  echo "$0: $dist is not the DOS demo distribution; build the target demo_distribution_dos" >&2
  exit 1
fi
if [ -e "$1" ] && [ -n "$(ls -A "$1")" ]; then
  echo "$0: $1 is not empty; a demo PC is laid out in a fresh folder" >&2
  exit 1
fi
mkdir -p "$1"
pc=$(cd "$1" && pwd)

# DOS text files: CR LF line ends.
dos_text() { sed 's/$/\r/' >"$1"; }
stand_in() {
  printf 'TELKARO STAND-IN: program\r\n%s of the telkaro demo PC: a stand-in for %s.\r\nIt is not a DOS program and does nothing.\r\n' \
    "$(basename "$1")" "$2" >"$1"
}

mkdir -p "$pc/c/DOS" "$pc/c/UTIL" "$pc/c/TEMP" "$pc/d"
dos_text "$pc/c/AUTOEXEC.BAT" <<'AUTOEXEC'
@ECHO OFF
PROMPT $P$G
PATH C:\DOS;C:\UTIL
SET TEMP=C:\TEMP
KEYB GR,,C:\DOS\KEYBOARD.SYS
AUTOEXEC
dos_text "$pc/c/CONFIG.SYS" <<'CONFIG'
FILES=40
BUFFERS=20
SHELL=C:\COMMAND.COM C:\ /P /E:512
CONFIG
stand_in "$pc/c/UTIL/ARJ.EXE" "the ARJ packer"
stand_in "$pc/c/UTIL/PKZIP.EXE" "the PKZIP packer"
stand_in "$pc/c/DOS/KEYB.COM" "the DOS keyboard driver"

if [ "$kind" = dosbox ]; then
  cp "$dist/pc/KEYB.COM" "$pc/c/DOS/"
  cp "$dist/pc/ARJ.EXE" "$dist/pc/PKZIP.EXE" "$pc/c/UTIL/"
fi

drives="C=$pc/c;D=$pc/d,size=2M"
# The same drives for DOSBox: write-protected ones as CD-ROM drives, D: 2 MBytes in all.
mounts="mount c \"$pc/c\"
mount d \"$pc/d\" -size 512,1,4096,4096"
case $kind in
  diskette | dosbox)
    mkdir -p "$pc/a"
    cp "$dist/disk/"* "$pc/a/"
    drives="A=$pc/a,ro;$drives"
    mounts="mount a \"$pc/a\" -t cdrom
$mounts"
    start=$pc/a
    args="BATCH"
    ;;
  diskettes)
    media=
    if [ -n "$folders" ]; then
      for n in 1 2 3 4; do
        mkdir -p "$pc/disk$n"
        cp "$dist/diskettes/DISK$n/"* "$pc/disk$n/"
        media=${media:+$media+}$pc/disk$n
      done
      mounts="mount a \"$pc/disk1\" -t cdrom
$mounts"
      start=$pc/disk1
      args="BATCH"
    else
      images=
      for n in 1 2 3 4; do
        cp "$dist/diskette-images/DISK$n.IMG" "$pc/disk$n.img"
        media=${media:+$media+}$pc/disk$n.img
        images="$images \"$pc/disk$n.img\""
      done
      mounts="imgmount a$images -t floppy
$mounts"
      start=$pc
      args="--start A:\\ BATCH"
    fi
    drives="A=$media,ro;$drives"
    ;;
  download)
    mkdir -p "$pc/c/QUVIX"
    cp "$dist/download/"* "$pc/c/QUVIX/"
    start=$pc/c/QUVIX
    args="BATCH"
    ;;
  cd)
    # As an ISO 9660 image, the CD's files are laid out first in a folder beside it.
    e=$pc/e
    [ -z "$folders" ] && e=$pc/cd-files
    mkdir -p "$e/DOS/UTIL" "$e/DOS/SPIELE" "$e/GRAFIK"
    cp "$dist/disk/"* "$e/"
    # The area list: area path, sub-area name, main-area name.
    dos_text "$e/AREAS.LST" <<'AREAS'
DOS\UTIL            Werkzeuge     | DOS
\DOS\SPIELE         Spiele        | DOS
GRAFIK\BILDER.LST   Bilder        | Grafik
Diese Zeile ohne Trennstrich ist keine Area
AREAS
    dos_text "$e/DOS/UTIL/FILES.BBS" <<'FILES'
LIST.ZIP     [3] Textbetrachter fuer DOS (Platzhalter der Demo-CD von telkaro)
PACK.ZIP     Packprogramm, ein Platzhalter der Demo-CD von telkaro mit einer langen Beschreibung, die auf drei Zeilen verteilt wird
FEHLT.ZIP    Diese Datei fehlt auf der CD
FILES
    dos_text "$e/DOS/SPIELE/FILES.BBS" <<'FILES'
SCHACH.ZIP   Schachspiel (Platzhalter der Demo-CD von telkaro)
FILES
    dos_text "$e/GRAFIK/BILDER.LST" <<'FILES'
BILD1.GIF    Ein Bild (Platzhalter der Demo-CD von telkaro)
FILES
    for f in DOS/UTIL/LIST.ZIP DOS/UTIL/PACK.ZIP DOS/SPIELE/SCHACH.ZIP GRAFIK/BILD1.GIF; do
      printf 'Stand-in file of the telkaro demo CD (%s).\r\n' "$f" >"$e/$f"
    done
    head -c 2500 /dev/zero | tr '\0' '.' >>"$e/DOS/UTIL/PACK.ZIP"
    if [ -n "$folders" ]; then
      drives="$drives;E=$e,ro,free=0"
      mounts="$mounts
mount e \"$e\" -t cdrom"
      start=$e
      args="BATCH E:\\AREAS.LST"
    else
      # One fixed time for the CD's files, which the import writes into the file base.
      find "$e" -exec touch -h -d '2026-02-14 10:30:00' {} +
      xorriso -as mkisofs -quiet -iso-level 1 -V DEMO_CD -o "$pc/cd.iso" "$e" 2>/dev/null
      rm -rf "$e"
      drives="$drives;E=$pc/cd.iso,ro,free=0"
      mounts="$mounts
imgmount e \"$pc/cd.iso\" -t iso"
      start=$pc
      args="--start E:\\ BATCH E:\\AREAS.LST"
    fi
    ;;
esac

printf '%s\n' "$drives" >"$pc/drives"
cat >"$pc/dosbox.conf" <<CONF
# DOSBox configuration of the telkaro demo PC: the drives of $pc/drives.
[sdl]
fullscreen=false
[cpu]
# DOSBox's own speed setting: the BBS waiting for a call does not keep a processor busy.
cycles=auto
[mixer]
nosound=true
[autoexec]
$mounts
CONF
printf '%s\n' "$start" >"$pc/start"
printf '%s\n' "$args" >"$pc/args"
if [ ! -x "$bin/telkaro" ]; then
  echo "note: $bin/telkaro is not built yet" >&2
fi
echo "Demo PC ($kind) in $pc"
echo "  cd $start && TELKARO_DRIVES='$drives' $bin/telkaro $args"
echo "  cd $start && $bin/telkaro --dosbox-conf $pc/dosbox.conf $args"
