#!/usr/bin/env bash
# Makes sure the Debian packages telkaro builds and tests with are installed.
# As root, missing packages are installed with apt-get; otherwise they are named and the
# script fails, so that the caller can install them.
# Usage: scripts/ensure-packages.sh [--tests|--dosbox]  (--dosbox: what ./run-demo dosbox needs)
set -euo pipefail
packages=(g++ libc6-dev cmake make pkg-config libncurses-dev libzip-dev zlib1g-dev libgtest-dev nettle-dev fuse-overlayfs)
if [ "${1:-}" = "--tests" ]; then
  packages+=(tmux clang libclang-rt-14-dev zip unzip dosbox nasm strace time)
elif [ "${1:-}" = "--dosbox" ]; then
  packages+=(dosbox nasm)
fi
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
