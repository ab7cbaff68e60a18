#!/usr/bin/env bash
# Fuzzes the readers of outside data with libFuzzer. Builds the targets of tests/fuzz/ with clang and
# -fsanitize=fuzzer,address,undefined in build-fuzz/, makes seeds from the project's own writers and the
# built demo data, then runs each target for SECONDS (default 60) on its corpus: the new entries it finds
# go to fuzz-out/corpus/NAME/, each crash, leak, timeout or huge allocation to fuzz-out/crashes/NAME/ and
# the target's output to fuzz-out/logs/NAME.log. Exit status 1 when any target found something.
#
# Usage: scripts/fuzz.sh [SECONDS] [NAME...]    (NAME: a target, e.g. save; default all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON \
  -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZEM_MSGBOX=stderr
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

seeds=build-fuzz/seeds
rm -rf "$seeds"
build-fuzz/tests/fuzz/fuzz_seeds "$seeds" --demo >/dev/null

names=("$@")
if [ "${#names[@]}" -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n%_fuzz}")
  done
fi

found=()
for name in "${names[@]}"; do
  bin=build-fuzz/tests/fuzz/${name}_fuzz
  if [ ! -x "$bin" ]; then
    echo "no fuzz target '$name' (see tests/fuzz/*_fuzz.cpp)" >&2
    exit 2
  fi
  mkdir -p "fuzz-out/corpus/$name" "fuzz-out/crashes/$name" fuzz-out/logs
  args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
        -artifact_prefix="fuzz-out/crashes/$name/")
  if [ -f "tests/fuzz/dict/$name.dict" ]; then args+=(-dict="tests/fuzz/dict/$name.dict"); fi
  corpora=("fuzz-out/corpus/$name")
  for d in "tests/fuzz/corpus/$name" "tests/fuzz/crashes/$name" "$seeds/$name"; do
    if [ -d "$d" ]; then corpora+=("$d"); fi
  done
  log=fuzz-out/logs/$name.log
  status=ok
  "$bin" "${args[@]}" "${corpora[@]}" >"$log" 2>&1 || status=FOUND
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '%-16s %-6s %10s runs %7s/s  corpus %s\n' "$name" "$status" "${runs:-?}" "${rate:-?}" \
    "$(ls "fuzz-out/corpus/$name" | wc -l)"
  if [ "$status" != ok ]; then
    found+=("$name")
    grep -m1 -E 'ERROR|SUMMARY|runtime error' "$log" >&2 || true
  fi
done

if [ "${#found[@]}" -gt 0 ]; then
  echo "found faults in: ${found[*]} (inputs in fuzz-out/crashes/, output in fuzz-out/logs/)" >&2
  exit 1
fi
