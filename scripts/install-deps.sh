#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libsdl2-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 mesa-utils
  libgtk-3-dev
  libpixman-1-dev
  xvfb xauth sox vorbis-tools espeak-ng ffmpeg
  lua5.4 liblua5.4-dev zip unzip
  # scripts/bench.sh: djpeg is the anchor of the picture conversion row; GNU time gives each program row's
  # CPU time and peak memory.
  libjpeg-turbo-progs time
  clang libclang-rt-14-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
