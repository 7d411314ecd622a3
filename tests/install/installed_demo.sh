# Checks of an installed telkaro tree, sourced by the installation and package tests:
# the files installed, and the scripted demo installation run from them alone.
# Usage: check_installed_tree ROOT PREFIX EXPECTED WORK
#   ROOT      where the tree lies now (DESTDIR + PREFIX, or an unpacked package)
#   PREFIX    the prefix it was installed for (named in the manual pages)
#   EXPECTED  tests/e2e/expected/diskette: the files and the manifest of the demo installation
#   WORK      an empty scratch folder

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_installed_tree() {
  local root=$1 prefix=$2 expected=$3 work=$4
  local program file
  for program in telkaro telkaro-command telkaro-dosbox-command telkaro-mkdist \
    telkaro-make-demo-pc; do
    [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
    [ -f "$root/share/man/man1/$program.1.gz" ] || fail "no manual page $program.1.gz"
  done
  # Only the programs: no test or benchmark program of the build.
  [ "$(ls "$root/bin" | wc -l)" = 5 ] || fail "bin/ holds more than the programs: $(ls "$root/bin")"
  for file in share/telkaro/demo-dist/disk/QVX325_1.IDX \
    share/telkaro/demo-dist/download/QUVIX325.ZIP \
    share/telkaro/demo-dist/diskettes/DISK4/QVX325_4.IDX share/telkaro/make-demo-pc.sh \
    share/telkaro/demo.keys share/doc/telkaro/copyright share/doc/telkaro/changelog.gz; do
    [ -f "$root/$file" ] || fail "$file is not installed"
  done
  [ ! -e "$root/share/telkaro/demo-dist/demo-dist.stamp" ] || fail "a build stamp is installed"
  [ ! -e "$root/share/telkaro/demo-dist-dos/source" ] || fail "the DOS demo's sources are installed"
  # The manual pages name the installed folders.
  zcat "$root/share/man/man1/telkaro.1.gz" | grep -q "$prefix/share/telkaro/demo.keys" ||
    fail "telkaro.1 does not name $prefix/share/telkaro"
  if zcat "$root"/share/man/man1/*.1.gz | grep -q '@[A-Z_]*@'; then
    fail "a manual page keeps a placeholder: $(zcat "$root"/share/man/man1/*.1.gz | grep '@[A-Z_]*@')"
  fi

  # The installed programs alone: a PATH without the build folder, no variable of the
  # caller's (TELKARO_BIN, TELKARO_DIST, COMSPEC ...).
  local path=$root/bin:/usr/bin:/bin
  local version
  version=$(env -i PATH="$path" telkaro -V) || fail "telkaro -V failed"
  case $version in "telkaro "*) ;; *) fail "telkaro -V says: $version" ;; esac
  local status=0
  env -i PATH="$path" telkaro-make-demo-pc "$work/pc" bogus 2>/dev/null || status=$?
  [ "$status" = 2 ] || fail "telkaro-make-demo-pc with a bad kind: exit $status, not 2"

  env -i PATH="$path" HOME="$work" telkaro-make-demo-pc "$work/pc" >"$work/layout.out" ||
    fail "telkaro-make-demo-pc failed: $(cat "$work/layout.out")"
  grep -q "$root/bin/telkaro BATCH" "$work/layout.out" ||
    fail "telkaro-make-demo-pc does not name the installed telkaro: $(cat "$work/layout.out")"
  status=0
  (cd "$(cat "$work/pc/start")" &&
    env -i PATH="$path" HOME="$work" TELKARO_DRIVES="$(cat "$work/pc/drives")" \
      TELKARO_KEYS="$root/share/telkaro/demo.keys" TELKARO_NODELAY=1 \
      TELKARO_CLOCK=2026-03-05T14:05:09 telkaro BATCH >"$work/run.out" 2>"$work/run.err") ||
    status=$?
  [ "$status" = 3 ] || fail "the demo installation ended with $status: $(cat "$work/run.err")"
  # Every file where the end-to-end tests expect it (the interpreter unpacked the parts),
  # and a few of the files written compared byte for byte.
  (cd "$work/pc" && find a c d -mindepth 1 \( -type d -printf '%p/\n' -o -printf '%p\n' \) |
    LC_ALL=C sort) >"$work/manifest"
  diff "$expected/manifest.txt" "$work/manifest" >&2 || fail "the installed files differ"
  for file in c/AUTOEXEC.BAT c/AUTOEXEC.BOX c/BOX.BAT c/BOX/TAMOBBS.USR c/BOX/SERIAL.CFG; do
    cmp -s "$expected/files/$file" "$work/pc/$file" || fail "$file differs from the expected one"
  done

  if [ -d "$root/share/telkaro/demo-dist-dos" ]; then
    env -i PATH="$path" telkaro-make-demo-pc "$work/dospc" dosbox >/dev/null ||
      fail "telkaro-make-demo-pc dosbox failed"
    [ -f "$work/dospc/c/DOS/KEYB.COM" ] && [ -f "$work/dospc/dosbox.conf" ] ||
      fail "the DOSBox demo PC is not laid out"
  fi
}
