#!/usr/bin/env bash
# Builds the release configuration and prints the speed and memory table: every row as a ratio to its
# anchor measured in the same run. The run goes in rounds; each round runs every benchmark once (in a random
# order inside engine_bench) and every program row and its anchor one after the other. A row's ratio is the
# median of its rounds' ratios, so that a load on the machine that comes and goes moves both sides of a
# ratio alike. Anchors do the same work at their best: start-up is counted on both sides
# of a row or on neither.
#   bash scripts/bench.sh            BENCH_RUNS=N sets the number of runs (default 11)
# The machine should be otherwise idle: shared cores and caches move every row.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${BENCH_RUNS:-11}"
build="$root/build-release"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF >/dev/null
cmake --build "$build" --target engine_bench device_floor datatool game demo_data >/dev/null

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
# Wall time of a command in milliseconds, appended to a file (work that waits on the file system).
walltimed() {
  local file="$1" TIMEFORMAT='%3R'
  shift
  { time "$@" >/dev/null 2>&1; } 2>"$work/time.txt"
  awk '{printf "%d\n", $1 * 1000}' "$work/time.txt" >>"$file"
}

# --- inputs ---------------------------------------------------------------------------------------------

# Two minutes of stereo music-like sound as Ogg Vorbis, and a tenth of a second of it: oggdec's start-up.
sox -n -r 44100 -c 2 -b 16 "$work/music.wav" synth 120 pinknoise vol 0.5
oggenc -Q -q 5 "$work/music.wav" -o "$work/music.ogg"
sox -n -r 44100 -c 2 -b 16 "$work/short.wav" synth 0.1 pinknoise vol 0.5
oggenc -Q -q 5 "$work/short.wav" -o "$work/short.ogg"

# Photo-like JPEG files (a moving pattern with grain) of 1920x1080 and of 12 megapixels.
for size in 1920x1080 4000x3000; do
  ffmpeg -loglevel quiet -f lavfi -i "testsrc2=size=$size:rate=1,noise=alls=12:allf=t" -frames:v 1 -q:v 3 \
    -pix_fmt yuvj420p "$work/$size.jpg"
done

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

# --- engine_bench rows (paired with the program rows, one repetition a round) ----------------------------

# Benchmarks whose work is shared among threads carry this suffix: their wall time is the row's figure and
# their CPU time is that of every thread of the process.
T=/process_time/real_time
filter='^BM_(script_loop_50M|lua_loop_50M|img_decode_jpeg/(720|1080)|img_decode_jab/(720|1080)'$T'|libjpeg_decode/(720|1080)'
filter+='|img_decode_bmp24/720|memcpy_decoded/720|g2d_add_41/2'$T'|g2d_add_41_one_thread/2|pixman_add_41'
filter+='|g2d_blend_40/2'$T'|pixman_over_40|g2d_copy_0/2'$T'|floor_memcpy|mix_26_channels_one_second|vorbis_decode_file'
filter+='|script_image_load_64MB.*)$'
# One round of every benchmark in a random order, its figures appended to figures.txt as "round name CPU
# wall" in milliseconds (and "round name:copies N"). A row's ratio is the median of its rounds' ratios, so
# that a load on the machine that comes and goes between rounds moves both sides of a ratio alike.
bench_round() {
  BENCH_OGG="$work/music.ogg" "$build/bench/engine_bench" --benchmark_filter="$filter" \
    --benchmark_enable_random_interleaving=true --benchmark_out="$work/bench.json" --benchmark_out_format=json \
    >/dev/null 2>"$work/bench.err" || { cat "$work/bench.err" >&2; exit 1; }
  awk -v round="$1" '
    /"name":/ { gsub(/[",]/, "", $2); name = $2 }
    /"time_unit":/ { gsub(/[",]/, "", $2); unit = $2 }
    /"cpu_time":/ { gsub(/,/, "", $2); cpu = $2 }
    /"real_time":/ { gsub(/,/, "", $2); real = $2 }
    /"copies":/ { gsub(/,/, "", $2); copies = $2 }
    /^    }/ {
      f = unit == "ns" ? 1e-6 : unit == "us" ? 1e-3 : unit == "s" ? 1e3 : 1
      print round, name, cpu * f, real * f
      if (copies != "") print round, name ":copies", copies, copies
      copies = ""
    }' "$work/bench.json" >>"$work/figures.txt"
}

# --- program rows (alternating runs) ---------------------------------------------------------------------

# A headless play of the demo: CPU time per frame and peak resident memory. Arguments: the tour, the
# renderer, "fixed" or "real" clock, and the files the two figures are appended to.
play() {
  local tour="$1" renderer="$2" clock="$3" cpu_file="$4" peak_file="$5" docs="$work/docs"
  rm -rf "$docs" && mkdir -p "$docs"
  local fixed=()
  [ "$clock" = fixed ] && fixed=(ZEM_FIXED_FRAME_MS=16)
  env XDG_DOCUMENTS_DIR="$docs" XDG_RUNTIME_DIR="$docs" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    ZEM_MSGBOX=stderr ZEM_FRAME_STATS=1 ZEM_RENDERER="$renderer" ZEM_INPUT_SCRIPT="$tour" "${fixed[@]}" \
    /usr/bin/time -f 'rusage %U %S %M' -o "$work/rusage.txt" "$build/app/game" >/dev/null 2>"$work/play.err" || true
  local frames
  frames=$(awk '/^frames:/ {print $2}' "$work/play.err")
  # A run that showed no frame counts 0 (left out of the ratios), so that the files stay run by run.
  awk -v f="${frames:-0}" '/^rusage/ {printf "%.3f\n", (f > 0) ? ($2 + $3) * 1000 / f : 0}' "$work/rusage.txt" >>"$cpu_file"
  awk '/^rusage/ {printf "%d\n", $4 / 1024}' "$work/rusage.txt" >>"$peak_file"
  # CPU time in ms and frames, for the rows that take the start-up off.
  [ "$cpu_file" = /dev/null ] ||
    awk -v f="${frames:-0}" '/^rusage/ {printf "%.1f %d\n", ($2 + $3) * 1000, f}' "$work/rusage.txt" >>"$cpu_file.raw"
}

for round in $(seq "$runs"); do
  bench_round "$round"
  # The driver's floor: peak memory of a program that shows one frame, with and without the device's
  # context and one picture drawn through it (KB).
  SDL_VIDEODRIVER=offscreen "$build/bench/device_floor" soft >>"$work/floor_soft.txt"
  SDL_VIDEODRIVER=offscreen "$build/bench/device_floor" device >>"$work/floor_device.txt"
  timed "$work/oggdec.txt" oggdec -Q -o /dev/null "$work/music.ogg"
  timed "$work/oggdec_start.txt" oggdec -Q -o /dev/null "$work/short.ogg"
  rm -rf "$work/x1" "$work/x2"
  timed "$work/extract.txt" "$build/tools/datatool" arc extract "$work/files.dat" --all "$work/x1"
  timed "$work/unzip.txt" unzip -q -o "$work/files.zip" -d "$work/x2"
  # Again into the folders that now hold the files.
  walltimed "$work/reextract.txt" "$build/tools/datatool" arc extract "$work/files.dat" --all "$work/x1"
  walltimed "$work/reunzip.txt" unzip -q -o "$work/files.zip" -d "$work/x2"
  for size in 1920x1080 4000x3000; do
    timed "$work/convert_$size.txt" "$build/tools/datatool" image convert "$work/$size.jpg" "$work/out.bmp"
    timed "$work/djpeg_$size.txt" djpeg -bmp -outfile "$work/out_djpeg.bmp" "$work/$size.jpg"
  done
  for clock in fixed real; do
    for renderer in 0 1; do
      play "$root/bench/render_tour.txt" "$renderer" "$clock" "$work/cpu_${renderer}_$clock.txt" "$work/peak_${renderer}_$clock.txt"
      play "$root/bench/startup_tour.txt" "$renderer" "$clock" "$work/start_${renderer}_$clock.txt" /dev/null
    done
  done
  for renderer in 0 1; do
    play "$root/bench/demo_play.txt" "$renderer" fixed /dev/null "$work/peak_demo_$renderer.txt"
    play "$root/demo/tour/movie.txt" "$renderer" fixed /dev/null "$work/peak_movie_$renderer.txt"
  done
done

# --- the table -------------------------------------------------------------------------------------------

row() {  # work, anchor, ratio, goal ("<= X"), and for shared work the ratio of CPU time
  printf '| %-52s | %-36s | %8s | %-8s | %-9s | %s\n' "$1" "$2" "$3" "$4" "${5:--}" \
    "$(awk -v r="$3" -v g="${4#<= }" 'BEGIN {print (r + 0 <= g + 0) ? "ok" : "ABOVE GOAL"}')"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
# A benchmark's figure of every round, one a line: column 3 is CPU time, 4 wall time.
rounds() { awk -v n="$1" -v c="$2" '$2 == n {print $1, $c}' "$work/figures.txt" | sort -n | awk '{print $2}'; }
# The median over the rounds of one benchmark's figure divided by another's of the same round.
bench_paired() {
  rounds "$1" "$2" >"$work/a.txt"
  rounds "$3" "$4" >"$work/b.txt"
  paired "$work/a.txt" "$work/b.txt"
}
cpu_ratio() { bench_paired "$1" 3 "$2" 3; }
wall_ratio() { bench_paired "$1" 4 "$2" 4; }
# The median of a benchmark's figure over the rounds.
bench_median() { rounds "$1" "$2" >"$work/a.txt" && median "$work/a.txt"; }
# The median of the ratios of two files' numbers, line by line (the runs of a row and of its anchor).
paired() {
  paste "$1" "$2" | awk '$1 > 0 && $2 > 0 {print $1 / $2}' >"$work/ratios.txt"
  awk -v m="$(median "$work/ratios.txt")" 'BEGIN {printf "%.2f", m}'
}

echo "Ratio table: project / anchor, medians of $runs interleaved runs. Rows with a CPU figure share their"
echo "work among threads: their ratio is of wall time, the CPU figure that of every thread's CPU time."
printf '| %-52s | %-36s | %8s | %-8s | %-9s |\n' "work" "anchor" "ratio" "goal" "CPU"
row "script machine, 50M-iteration add-and-branch loop" "Lua 5.4, the same loop" \
  "$(cpu_ratio BM_script_loop_50M BM_lua_loop_50M)" "<= 1.0"
for h in 720 1080; do
  w=$([ "$h" = 1080 ] && echo 1920 || echo 1280)
  row "JPEG decode ${w}x${h} through the codec front end" "libjpeg-turbo decoding the same file" \
    "$(cpu_ratio BM_img_decode_jpeg/$h BM_libjpeg_decode/$h)" "<= 1.05"
done
for h in 720 1080; do
  w=$([ "$h" = 1080 ] && echo 1920 || echo 1280)
  row "JAB decode ${w}x${h}" "libjpeg-turbo decoding its JPEG" \
    "$(wall_ratio BM_img_decode_jab/$h$T BM_libjpeg_decode/$h)" "<= 1.15" \
    "$(cpu_ratio BM_img_decode_jab/$h$T BM_libjpeg_decode/$h)"
done
row "BMP 24-bit decode 1280x720" "memcpy of the decoded bytes" \
  "$(cpu_ratio BM_img_decode_bmp24/720 BM_memcpy_decoded/720)" "<= 2"
row "additive blend (kind 41) 1280x720" "pixman ADD" \
  "$(wall_ratio BM_g2d_add_41/2$T BM_pixman_add_41)" "<= 0.8" \
  "$(cpu_ratio BM_g2d_add_41/2$T BM_pixman_add_41)"
row "extracting every entry of a 1,000-entry archive" "one unzip of the same files" \
  "$(paired "$work/extract.txt" "$work/unzip.txt")" "<= 2"
row "the same into a folder that holds the files (wall)" "unzip -o into its folder" \
  "$(paired "$work/reextract.txt" "$work/reunzip.txt")" "<= 2"
for size in 1920x1080 4000x3000; do
  row "datatool image convert, JPEG $size to BMP" "djpeg -bmp (whole processes)" \
    "$(paired "$work/convert_$size.txt" "$work/djpeg_$size.txt")" "<= 1.2"
done
for clock in fixed real; do
  row "device CPU per frame, short tour, $clock clock" "software renderer, same tour" \
    "$(paired "$work/cpu_1_$clock.txt" "$work/cpu_0_$clock.txt")" "<= 1.2"
  row "device peak memory, short tour, $clock clock" "software renderer, same tour" \
    "$(paired "$work/peak_1_$clock.txt" "$work/peak_0_$clock.txt")" "<= 1.3"
done
row "device peak memory, movie tour" "software renderer, same tour" \
  "$(paired "$work/peak_movie_1.txt" "$work/peak_movie_0.txt")" "<= 1.3"
# CPU per frame past the start-up: the short tour less a run that only starts the game and shows the title
# for as long as the tour does before its first click, round by round.
past_startup() {
  paste "$work/cpu_$1_$2.txt.raw" "$work/start_$1_$2.txt.raw" |
    awk '{print ($2 > $4 && $4 > 0) ? ($1 - $3) / ($2 - $4) : 0}' >"$3"
}
for clock in fixed real; do
  past_startup 1 "$clock" "$work/a.txt"
  past_startup 0 "$clock" "$work/b.txt"
  row "device CPU per frame past the start-up, $clock clock" "software renderer, same frames" \
    "$(paired "$work/a.txt" "$work/b.txt")" "<= 1.2"
done
# What the driver takes before the engine keeps anything in it, and the device's peaks without it.
paste "$work/floor_device.txt" "$work/floor_soft.txt" | awk '{printf "%d\n", ($1 - $2) / 1024}' >"$work/floor.txt"
for clock in fixed real; do
  paste "$work/peak_1_$clock.txt" "$work/floor.txt" | awk '{print $1 - $2}' >"$work/a.txt"
  row "device peak less its driver, short tour, $clock clock" "software renderer, same tour" \
    "$(paired "$work/a.txt" "$work/peak_0_$clock.txt")" "<= 1.3"
done
echo "The driver's floor: a program that shows one frame peaks at $(awk '{print int($1 / 1024)}' "$work/floor_soft.txt" | sort -n | sed -n 1p) MB;" \
  "with the device's OpenGL context and one picture drawn through it, at $(awk '{print int($1 / 1024)}' "$work/floor_device.txt" | sort -n | sed -n 1p) MB."
for tour in demo movie; do
  row "software peak memory, $tour tour, MB (absolute)" "-" "$(median "$work/peak_${tour}_0.txt")" "<= 90"
done
echo "CPU per frame in ms (software / device): fixed clock $(median "$work/cpu_0_fixed.txt") / $(median "$work/cpu_1_fixed.txt")," \
  "real-time clock $(median "$work/cpu_0_real.txt") / $(median "$work/cpu_1_real.txt"); peak memory in MB of the demo" \
  "and movie tours on the device: $(median "$work/peak_demo_1.txt") and $(median "$work/peak_movie_1.txt")."
row "loading a 64 MB script image, copies in memory" "-" \
  "$(awk -v c="$(bench_median BM_script_image_load_64MB/iterations:3:copies 3)" 'BEGIN {printf "%.2f", c}')" "<= 1"
echo "Kind 41 drawn by one thread: $(cpu_ratio BM_g2d_add_41_one_thread/2 BM_pixman_add_41) of pixman ADD's time" \
  "(both read and write the same bytes at the pace of the memory)."
echo
echo "Rows that were already at their anchors:"
row "alpha blend (kind 40, opaque level) 1280x720" "pixman OVER" \
  "$(wall_ratio BM_g2d_blend_40/2$T BM_pixman_over_40)" "<= 1" \
  "$(cpu_ratio BM_g2d_blend_40/2$T BM_pixman_over_40)"
row "copy (kind 0) 1280x720" "memcpy of the same bytes" \
  "$(cpu_ratio BM_g2d_copy_0/2$T BM_floor_memcpy)" "<= 1.1"
row "Vorbis decode of 2 minutes of stereo sound" "oggdec of the same file, less its start-up" \
  "$(rounds BM_vorbis_decode_file 3 >"$work/a.txt"; paste "$work/oggdec.txt" "$work/oggdec_start.txt" |
     awk '{print $1 - $2}' >"$work/b.txt"; paired "$work/a.txt" "$work/b.txt")" "<= 1.1"
row "26 mixer channels, percent of one core" "-" \
  "$(awk -v t="$(bench_median BM_mix_26_channels_one_second 3)" 'BEGIN {printf "%.2f", t / 10}')" "<= 1"
