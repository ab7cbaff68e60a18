#!/usr/bin/env bash
# A long headless run of the demo on the drawing device (renderer 1) that watches the program's memory:
# the scripted input clicks through the title and the scenario over and over (with skip mode now and then)
# on the fixed frame clock, the resident memory is sampled every 10 s, and the run fails when it grows by
# more than the allowance after the first minute, or when the device did not draw.
#   bash scripts/soak.sh [SECONDS]          (default 600; ZEM_SOAK_GROWTH_KB sets the allowance, default 16384)
# Builds the game and its demo data in build/ first when they are not up to date. Not a CI test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
allowance_kb="${ZEM_SOAK_GROWTH_KB:-16384}"
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
fi
cmake --build "$root/build" --target game demo_data >/dev/null

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Clicks on the title's start button (which also turns the scenario's pages), a second of skip mode every
# 40 clicks; enough of it for the fixed clock, which runs faster than the wall clock.
awk 'BEGIN {
  print "1000 move 480 328"
  for (i = 0; i < 100000; i++) {
    print "+600 button left down"; print "+60 button left up"
    if (i % 40 == 39) { print "+100 key LCONTROL down"; print "+1000 key LCONTROL up" }
  }
}' > "$work/input.txt"

env XDG_DOCUMENTS_DIR="$work" XDG_RUNTIME_DIR="$work" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  ZEM_MSGBOX=stderr ZEM_FIXED_FRAME_MS=16 ZEM_RENDERER=1 ZEM_FRAME_STATS=1 ZEM_INPUT_SCRIPT="$work/input.txt" \
  "$root/build/app/game" 2>"$work/stderr.txt" &
pid=$!

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0; }
base=0
peak=0
for ((t = 10; t <= seconds; t += 10)); do
  sleep 10
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "soak: the game ended after ${t} s" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  rss="$(rss_kb)"
  echo "soak: ${t} s, resident ${rss} KB"
  if [ "$t" -eq 60 ]; then base="$rss"; fi
  if [ "$t" -gt 60 ] && [ "$rss" -gt "$peak" ]; then peak="$rss"; fi
done
kill -TERM "$pid"
wait "$pid" || true
pid=""
grep -E '^frames:' "$work/stderr.txt" || true
if ! grep -q 'renderer: device' "$work/stderr.txt"; then
  echo "soak: the drawing device did not draw this run" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi
if [ "$base" -gt 0 ] && [ "$peak" -gt $((base + allowance_kb)) ]; then
  echo "soak: memory grew from ${base} KB (after the first minute) to ${peak} KB" >&2
  exit 1
fi
echo "soak: memory flat: ${base} KB after the first minute, at most ${peak} KB later"
