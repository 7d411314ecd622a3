#!/usr/bin/env bash
# cpack -G DEB of the build folder: the package's fields and dependencies, no lintian
# error (its warnings are shown), and the scripted demo installation from the unpacked
# package alone.
# Usage: debian_package_test.sh BUILD EXPECTED
set -euo pipefail
build=$1
expected=$2
. "$(dirname "$0")/installed_demo.sh"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.out" 2>&1) ||
  fail "cpack failed: $(cat "$work/cpack.out")"
debs=("$work"/out/telkaro_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single telkaro_*.deb in $work/out: $(ls "$work/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = telkaro ] || fail "Package: $(field Package)"
[ "$(field Section)" = misc ] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
dpkg-deb -x "$deb" "$work/root"
# Every shared library a program of the package loads comes with a dependency on its
# Debian package (outside sanitizer builds the interpreter is fully static and loads none).
for program in "$work"/root/usr/bin/*; do
  file "$program" | grep -q ELF || continue
  for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # The dynamic loader is listed by its path alone ("/lib64/ld-linux-x86-64.so.2 (...)").
    library=$(ldd "$program" | awk -v soname="$soname" '
      $1 == soname && $2 == "=>" { print $3 }
      substr($1, length($1) - length(soname)) == "/" soname { print $1 }')
    package=$( (dpkg -S "$library" || dpkg -S "$(readlink -f "$library")") 2>/dev/null |
      head -n 1 | sed 's/[:,].*//')
    [ -n "$package" ] || fail "no Debian package holds $soname ($library), loaded by $(basename "$program")"
    [[ ",$depends," == *", $package "* || ",$depends," == *",$package "* ||
      ",$depends," == *", $package,"* || ",$depends," == *",$package,"* ]] ||
      fail "Depends lacks $package ($soname of $(basename "$program")): $depends"
  done
done
[ "$(field Recommends)" = "dosbox, fuse-overlayfs" ] || fail "Recommends: $(field Recommends)"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 || {
  cat "$work/lintian.out" >&2
  fail "lintian finds errors in the package"
}
if [ -s "$work/lintian.out" ]; then
  echo "lintian (no error):"
  cat "$work/lintian.out"
fi

mkdir "$work/run"
check_installed_tree "$work/root/usr" /usr "$expected" "$work/run"
echo "$(basename "$deb"): Depends: $depends; the demo installation from it ended with exit 3"
