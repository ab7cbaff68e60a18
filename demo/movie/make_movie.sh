#!/usr/bin/env bash
# Makes the demo's short movie OUT (MPEG-1 video with MPEG audio): eight seconds of moving colour bands with
# a rising tone, drawn by ffmpeg's own sources with a fixed seed (the same movie every build), so nothing is downloaded.
set -euo pipefail
OUT="$1"
ffmpeg -loglevel error -y \
  -f lavfi -i "gradients=s=480x270:d=8:r=30:c0=0x102060:c1=0xf0a040:c2=0x40c0a0:speed=0.05:seed=1" \
  -f lavfi -i "sine=f=330:d=8,volume=0.3" \
  -c:v mpeg1video -q:v 4 -c:a mp2 -b:a 128k -ar 44100 -shortest "$OUT"
