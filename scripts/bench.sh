#!/usr/bin/env bash
# Builds the release configuration and prints the speed and memory table: every row as a ratio to its
# anchor measured in the same run. Benchmarks and their anchors run interleaved (Google Benchmark's random
# interleaving inside engine_bench; alternating commands for the program rows), and each figure is the
# median CPU time of several runs.
#   bash scripts/bench.sh            BENCH_RUNS=N sets the number of runs (default 5)
# The machine should be otherwise idle: shared cores and caches move every row.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${BENCH_RUNS:-5}"
build="$root/build-release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" --target engine_bench datatool game demo_data >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Median of the numbers in a file, one a line.
median() { sort -g "$1" | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# CPU time (user + system) of a command in milliseconds, appended to a file.
timed() {
  local file="$1" TIMEFORMAT='%3U %3S'
  shift
  { time "$@" >/dev/null 2>&1; } 2>"$work/time.txt"
  awk '{printf "%d\n", ($1 + $2) * 1000}' "$work/time.txt" >>"$file"
}

# --- inputs ---------------------------------------------------------------------------------------------

# Two minutes of stereo music-like sound as Ogg Vorbis.
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth 120 pinknoise vol 0.5
oggenc -Q -q 5 "$work/music.wav" -o "$work/music.ogg"

# 1,000 files of 1-8 KB of text-like bytes, packed as an archive and as a zip.
mkdir -p "$work/files"
awk -v dir="$work/files" 'BEGIN {
  srand(7)
  for (i = 0; i < 1000; ++i) {
    f = sprintf("%s/%04d.txt", dir, i)
    n = 1024 + int(rand() * 7168)
    line = ""
    while (length(line) < n) line = line sprintf("line %d of entry %d: %d\n", length(line), i, int(rand() * 100000))
    printf "%s", substr(line, 1, n) > f
    close(f)
  }
}'
"$build/tools/datatool" arc create "$work/files.dat" "$work"/files/*.txt
(cd "$work/files" && zip -q -9 "$work/files.zip" ./*.txt)

# --- engine_bench rows (random interleaving, medians) ----------------------------------------------------

# Benchmarks whose work is shared among threads carry this suffix: their wall time is the row's figure and
# their CPU time is that of every thread of the process.
T=/process_time/real_time
filter='^BM_(script_loop_50M|lua_loop_50M|img_decode_jpeg/(720|1080)|img_decode_jab/(720|1080)'$T'|libjpeg_decode/(720|1080)'
filter+='|img_decode_bmp24/720|memcpy_decoded/720|g2d_add_41/2'$T'|g2d_add_41_one_thread/2|pixman_add_41'
filter+='|g2d_blend_40/2'$T'|pixman_over_40|g2d_copy_0/2'$T'|floor_memcpy|mix_26_channels_one_second|vorbis_decode_file'
filter+='|script_image_load_64MB.*)$'
BENCH_OGG="$work/music.ogg" "$build/bench/engine_bench" --benchmark_filter="$filter" \
  --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$work/bench.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; exit 1; }

# name -> median CPU time and wall time in milliseconds (and named counters), from the JSON report. Rows of
# one thread compare CPU time: on a shared machine it leaves out the time the benchmark waited for a core.
# Rows of shared work compare wall time, the time a player waits, and print their CPU time beside it.
awk '
  /"name":/ { gsub(/[",]/, "", $2); name = $2 }
  /"time_unit":/ { gsub(/[",]/, "", $2); unit = $2 }
  /"cpu_time":/ { gsub(/,/, "", $2); cpu = $2 }
  /"real_time":/ { gsub(/,/, "", $2); real = $2 }
  /"copies":/ { gsub(/,/, "", $2); copies[name] = $2 }
  /^    }/ {
    if (name ~ /_median$/) {
      f = unit == "ns" ? 1e-6 : unit == "us" ? 1e-3 : unit == "s" ? 1e3 : 1
      sub(/_median$/, "", name)
      print name, cpu * f, real * f
      if ((name "_median") in copies) print name ":copies", copies[name "_median"]
    }
  }' "$work/bench.json" >"$work/medians.txt"
ms() { awk -v n="$1" '$1 == n {print $2}' "$work/medians.txt"; }
wall() { awk -v n="$1" '$1 == n {print $3}' "$work/medians.txt"; }

# --- program rows (alternating runs) ---------------------------------------------------------------------

for _ in $(seq "$runs"); do
  timed "$work/oggdec.txt" oggdec -Q -o /dev/null "$work/music.ogg"
  rm -rf "$work/x1" "$work/x2"
  timed "$work/extract.txt" "$build/tools/datatool" arc extract "$work/files.dat" --all "$work/x1"
  timed "$work/unzip.txt" unzip -q -o "$work/files.zip" -d "$work/x2"
done

# Peak resident memory of a headless play of the demo, read just before the program ends.
for _ in $(seq "$runs"); do
  docs="$work/docs"
  rm -rf "$docs" && mkdir -p "$docs"
  env XDG_DOCUMENTS_DIR="$docs" XDG_RUNTIME_DIR="$docs" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ZEM_MSGBOX=stderr ZEM_FIXED_FRAME_MS=16 ZEM_INPUT_SCRIPT="$root/bench/demo_play.txt" \
    "$build/app/game" >/dev/null 2>&1 &
  pid=$!
  peak=0
  for _ in $(seq 2400); do  # two minutes at most
    kill -0 "$pid" 2>/dev/null || break
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  echo $((peak / 1024)) >>"$work/peak.txt"
done

# --- the table -------------------------------------------------------------------------------------------

row() {  # work, anchor, ratio, goal ("<= X"), and for shared work the ratio of CPU time
  printf '| %-52s | %-36s | %8s | %-8s | %-9s | %s\n' "$1" "$2" "$3" "$4" "${5:--}" \
    "$(awk -v r="$3" -v g="${4#<= }" 'BEGIN {print (r + 0 <= g + 0) ? "ok" : "ABOVE GOAL"}')"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }

echo "Ratio table: project / anchor, medians of $runs interleaved runs. Rows with a CPU figure share their"
echo "work among threads: their ratio is of wall time, the CPU figure that of every thread's CPU time."
printf '| %-52s | %-36s | %8s | %-8s | %-9s |\n' "work" "anchor" "ratio" "goal" "CPU"
row "script machine, 50M-iteration add-and-branch loop" "Lua 5.4, the same loop" \
  "$(ratio "$(ms BM_script_loop_50M)" "$(ms BM_lua_loop_50M)")" "<= 1.0"
for h in 720 1080; do
  w=$([ "$h" = 1080 ] && echo 1920 || echo 1280)
  row "JPEG decode ${w}x${h} through the codec front end" "libjpeg-turbo decoding the same file" \
    "$(ratio "$(ms BM_img_decode_jpeg/$h)" "$(ms BM_libjpeg_decode/$h)")" "<= 1.05"
done
for h in 720 1080; do
  w=$([ "$h" = 1080 ] && echo 1920 || echo 1280)
  row "JAB decode ${w}x${h}" "libjpeg-turbo decoding its JPEG" \
    "$(ratio "$(wall BM_img_decode_jab/$h$T)" "$(wall BM_libjpeg_decode/$h)")" "<= 1.15" \
    "$(ratio "$(ms BM_img_decode_jab/$h$T)" "$(ms BM_libjpeg_decode/$h)")"
done
row "BMP 24-bit decode 1280x720" "memcpy of the decoded bytes" \
  "$(ratio "$(ms BM_img_decode_bmp24/720)" "$(ms BM_memcpy_decoded/720)")" "<= 2"
row "additive blend (kind 41) 1280x720" "pixman ADD" \
  "$(ratio "$(wall BM_g2d_add_41/2$T)" "$(wall BM_pixman_add_41)")" "<= 0.8" \
  "$(ratio "$(ms BM_g2d_add_41/2$T)" "$(ms BM_pixman_add_41)")"
row "peak memory playing the demo, MB (absolute)" "-" "$(median "$work/peak.txt")" "<= 100"
row "extracting every entry of a 1,000-entry archive" "one unzip of the same files" \
  "$(ratio "$(median "$work/extract.txt")" "$(median "$work/unzip.txt")")" "<= 2"
row "loading a 64 MB script image, copies in memory" "-" \
  "$(awk -v c="$(ms BM_script_image_load_64MB/iterations:3:copies)" 'BEGIN {printf "%.2f", c}')" "<= 1"
echo "Kind 41 drawn by one thread: $(ratio "$(ms BM_g2d_add_41_one_thread/2)" "$(ms BM_pixman_add_41)") of pixman ADD's time" \
  "(both read and write the same bytes at the pace of the memory)."
echo
echo "Rows that were already at their anchors:"
row "alpha blend (kind 40) 1280x720" "pixman OVER" \
  "$(ratio "$(wall BM_g2d_blend_40/2$T)" "$(wall BM_pixman_over_40)")" "<= 1" \
  "$(ratio "$(ms BM_g2d_blend_40/2$T)" "$(ms BM_pixman_over_40)")"
row "copy (kind 0) 1280x720" "memcpy of the same bytes" \
  "$(ratio "$(ms BM_g2d_copy_0/2$T)" "$(ms BM_floor_memcpy)")" "<= 1.1"
row "Vorbis decode of 2 minutes of stereo sound" "oggdec of the same file" \
  "$(ratio "$(ms BM_vorbis_decode_file)" "$(median "$work/oggdec.txt")")" "<= 1.1"
row "26 mixer channels, percent of one core" "-" \
  "$(awk -v t="$(ms BM_mix_26_channels_one_second)" 'BEGIN {printf "%.2f", t / 10}')" "<= 1"
