#!/usr/bin/env bash
# Plays one tour of the demo (demo/tour/NAME.txt) headless on the fixed frame clock and writes the last
# frame it shows as a BMP (and a PNG beside it when ffmpeg or ImageMagick's convert is installed).
#   bash scripts/tour.sh NAME [OUT.bmp] [VAR=value ...]
# OUT.bmp defaults to build/tour/NAME.bmp; the variables are passed to the game (e.g. ZEM_AUDIO_CAPTURE=a.wav).
# Builds the game and its demo data in build/ first when they are not up to date.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ] || [ ! -f "$root/demo/tour/$1.txt" ]; then
  echo "usage: bash scripts/tour.sh NAME [OUT.bmp] [VAR=value ...]; tours:" $(cd "$root/demo/tour" && ls *.txt | sed 's/\.txt$//') >&2
  exit 2
fi
name="$1"
shift
out="$root/build/tour/$name.bmp"
if [ $# -gt 0 ] && [[ "$1" != *=* ]]; then
  out="$(realpath -m "$1")"
  shift
fi
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
fi
cmake --build "$root/build" --target game demo_data >/dev/null
mkdir -p "$(dirname "$out")"
rm -f "$out"
# A fresh documents folder: the tour starts as on a new machine, and no running game holds its lock.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
env XDG_DOCUMENTS_DIR="$work" XDG_RUNTIME_DIR="$work" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  ZEM_MSGBOX=stderr ZEM_FIXED_FRAME_MS=16 ZEM_INPUT_SCRIPT="$root/demo/tour/$name.txt" ZEM_FRAME_DUMP="$out" \
  ZEM_FRAME_DUMP_AT=last "$@" "$root/build/app/game"
[ -f "$out" ] || { echo "tour $name: no frame was written" >&2; exit 1; }
echo "$out"
png="${out%.bmp}.png"
if { command -v ffmpeg >/dev/null && ffmpeg -loglevel quiet -y -i "$out" "$png"; } ||
   { command -v convert >/dev/null && convert "$out" "$png" 2>/dev/null; }; then
  echo "$png"
fi
