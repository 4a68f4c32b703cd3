#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Quorix need
# and that this machine lacks (with "fuzz": also what fuzzing needs). Installs
# nothing else; quiet when all is there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config make lld
  python3 python3-igor python3-numpy python3-scipy
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libfftw3-dev
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libsdl2-dev libx11-dev xvfb xauth x11-utils xdotool imagemagick poppler-utils
  libxml2-utils
  octave
)
# `make fuzz` alone needs clang and its fuzzer runtime; `make test` does not.
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "bootstrap: need root or sudo to install ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
