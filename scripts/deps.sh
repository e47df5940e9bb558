#!/usr/bin/env bash
# Installs the Debian 12 packages the engine, its tests and its tools need,
# skipping the ones already present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libvorbis-dev libogg-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libx11-dev xvfb
  xdg-utils
  # SDL's accelerated renderer in an X server without a graphics card (Xvfb):
  # Mesa's OpenGL with its software rasteriser.
  libgl1 libgl1-mesa-dri
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # Debian installed with a root password has no sudo: say what to run instead.
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Installing them needs root and sudo is not installed. Run this once as root (su -), then retry:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
