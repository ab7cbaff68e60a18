#!/usr/bin/env bash
# Installs what is needed, builds everything with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each test program as one process with its tests in a shuffled order, in the environment that
# CTest gives them (no test may depend on what another one left behind), then every test through CTest.
testdata="$PWD/../shared/testdata"
[ -d "$testdata" ] || testdata="$PWD/../../shared/testdata"
export ENGINE_TESTDATA="$testdata" ENGINE_SOURCE_DIR="$PWD" ENGINE_BINARY_DIR="$PWD/build-test"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZEM_MSGBOX=stderr
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
for program in build-test/tests/test_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  echo "== $(basename "$program") in one process, shuffled"
  (cd build-test && "../$program" --gtest_shuffle --gtest_brief=1)
done
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600

