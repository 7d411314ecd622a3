#!/usr/bin/env bash
# Makes sure the Debian packages telkaro builds and tests with are installed.
# As root, missing packages are installed with apt-get; otherwise they are named and the
# script fails, so that the caller can install them.
# Usage: scripts/ensure-packages.sh [--tests|--dosbox]  (--dosbox: what ./run-demo dosbox needs)
# The fuzzers' sanitizer runtime is the package of the installed clang's major version
# (libclang-rt-N-dev), so the same list works on every Debian release.
set -euo pipefail
packages=(g++ libc6-dev cmake make pkg-config libncurses-dev libzip-dev zlib1g-dev libgtest-dev nettle-dev fuse-overlayfs
  libiso9660-dev mtools xorriso)
if [ "${1:-}" = "--tests" ]; then
  packages+=(tmux clang clang-tidy zip unzip dosbox nasm strace time groff-base dpkg-dev file lintian)
elif [ "${1:-}" = "--dosbox" ]; then
  packages+=(dosbox nasm)
fi

# The packages of the list that are not installed, in `missing`.
find_missing() {
  missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
}

# The sanitizer runtime package of clang's major version: the installed clang's, or, before
# clang is installed, that of the version Debian's clang package stands for.
clang_runtime_package() {
  local major=
  if command -v clang >/dev/null; then
    major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  else
    major=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' |
      head -n 1)
  fi
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}

install_missing() {
  echo "Installing missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

find_missing "${packages[@]}"
if [ "$(id -u)" -eq 0 ]; then
  [ ${#missing[@]} -eq 0 ] || install_missing
  if [ "${1:-}" = "--tests" ]; then
    runtime=$(clang_runtime_package) || { echo "clang --version names no version" >&2; exit 1; }
    find_missing "$runtime"
    [ ${#missing[@]} -eq 0 ] || install_missing
  fi
  exit 0
fi
# Without clang and a package list that names its version, the runtime is named once clang
# is installed.
if [ "${1:-}" = "--tests" ] && runtime=$(clang_runtime_package); then
  find_missing "${packages[@]}" "$runtime"
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing Debian packages: ${missing[*]}" >&2
echo "Install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
