#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test once; then a second build with ThreadSanitizer runs the tests of threaded code.
#
#   bash scripts/test.sh          everything (what CI runs)
#   bash scripts/test.sh quick    the sanitizer build and its unit programs only: no demo, no ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
case "$mode" in
  all | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
jobs=$(nproc)
# ccache keys objects on paths relative to the checkout (the build sets CCACHE_BASEDIR), so a clone elsewhere
# hits what this machine built before; both configurations together need a few GB.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
testdata="$PWD/../shared/testdata"
[ -d "$testdata" ] || testdata="$PWD/../../shared/testdata"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
# Every test runs once. The unit programs (label `unit`) each run as one process with their tests in a
# shuffled order, so no test may rely on what another one left behind; the programs that start the game
# (label `demo`) run each test in a process of its own. CTest gives every test its environment.
if [ "$mode" = quick ]; then
  ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900 -L unit
  exit 0
fi
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900

# ThreadSanitizer: a configuration of its own (build-tsan) that builds only the tests of code that runs on more
# than one thread (files marked "// ThreadSanitizer:", CTest label `threads`: workers and loaders, timers,
# sound streams, movies, the compositor's shared draws and the JAB alpha plane, saves, the updater's copy job,
# the shell, the demo's boot, voices and screens, and the tours marked so) and runs them; a reported race
# fails its test. It takes the demo data the first build made. tests/tsan.supp holds the suppressions for
# uninstrumented system libraries only.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF \
  -DENGINE_DEMO_DATA="$PWD/build-test/app/base" >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
# The tests of the public picture sets need ../shared/testdata beside the checkout; without it they skip.
if [ ! -d "$testdata" ]; then
  echo "note: no ../shared/testdata: the tests of the public picture sets were skipped"
fi
