#!/usr/bin/env bash
# cmake --install of the build folder into a temporary prefix (with DESTDIR), then the
# scripted demo installation from the installed files alone.
# Usage: install_test.sh BUILD EXPECTED
set -euo pipefail
build=$1
expected=$2
. "$(dirname "$0")/installed_demo.sh"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=/opt/telkaro-install-test
DESTDIR=$work/stage cmake --install "$build" --prefix "$prefix" >"$work/install.out" ||
  fail "cmake --install failed: $(cat "$work/install.out")"
mkdir "$work/run"
check_installed_tree "$work/stage$prefix" "$prefix" "$expected" "$work/run"
echo "installed into DESTDIR$prefix; the demo installation from there ended with exit 3"
