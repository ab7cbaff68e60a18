#!/usr/bin/env bash
# Installs the Debian packages the project needs, asking for sudo only when one is missing.
#
#   bash scripts/install-deps.sh run     what building and running the game and its demo data needs
#   bash scripts/install-deps.sh test    the rest: tests, benchmarks, fuzzing, the updater's dialogs
#   bash scripts/install-deps.sh         both (what scripts/test.sh and CI install)
set -euo pipefail
set_name=${1:-all}
# Building the game program and its demo data (compiler, libraries, the fonts its text is drawn from, and
# the tools that make the demo's sounds, voices and movie), and the Mesa drivers renderer 1 draws through.
RUN_PKGS=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
  libsdl2-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0
  sox vorbis-tools espeak-ng ffmpeg
)
# Testing and measuring: GoogleTest and Google Benchmark, the benchmarks' anchors (pixman, Lua, zip), a
# virtual display, clang with its sanitizer and fuzzing runtime, ccache, and GTK for the updater's dialogs.
TEST_PKGS=(
  ccache git mesa-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev
  libpixman-1-dev
  xvfb xauth
  lua5.4 liblua5.4-dev zip unzip
  # scripts/bench.sh: djpeg is the anchor of the picture conversion row; GNU time gives each program row's
  # CPU time and peak memory.
  libjpeg-turbo-progs time
  clang libclang-rt-14-dev
)
case "$set_name" in
  run) PKGS=("${RUN_PKGS[@]}") ;;
  test) PKGS=("${TEST_PKGS[@]}") ;;
  all) PKGS=("${RUN_PKGS[@]}" "${TEST_PKGS[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
