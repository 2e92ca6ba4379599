#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample render need.
# Idempotent: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libembree-dev libtbb-dev libopenexr-dev openexr
  libtiff-dev libpng-dev libjpeg-dev libgif-dev librapidxml-dev libboost-dev
  libwxgtk3.2-dev libcurl4-openssl-dev nettle-dev
  libfreetype-dev libfontconfig-dev fonts-liberation
  xvfb xauth libx11-dev libxtst-dev clang libclang-rt-dev
  libssl-dev openssl iproute2 util-linux
  nodejs
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ] && [ "${VELMIX_FORCE_APT:-0}" != "1" ]; then
  echo "install-deps: all packages present"
  exit 0
fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${PACKAGES[@]}"
