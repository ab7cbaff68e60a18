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

# ThreadSanitizer: a configuration of its own (build-tsan) for the tests whose code runs on more than one
# thread: workers and loaders, timers, sound streams, movies, the compositor's shared draws and the JAB
# alpha plane, the shell and the demo play. A reported race fails its test. tests/tsan.supp holds the
# suppressions for uninstrumented system libraries only.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target datatool demo_data game test_engine_base test_engine_graphics \
  test_platform test_classes test_app test_demo
tsan_tests='^(WorkerThread|TimerSet|FrameTimer|MoviePlayer|SoundDevice|SoundManager|SoundLoaderOgg|Audio|Clock'
tsan_tests+='|MovieDecoder|GobjLoadTest|CachedLoads|ImageCache|GameMovie|GameSound|LoadSound|SaveLoadScreen|SaveCrash'
tsan_tests+='|G2dBands|JabFormat|TitleScreen|DemoPlay|DemoScreens|ShellFixture|Shell|ShellStarted|DemoBoot|Tours|Demo/Tour)\.'
# Left out: the one test that waits a fixed real time for 300 frames, too few under this build's slowness
# (the tours play the demo here instead, frame by frame on the fixed clock), the comparison of every
# tour's last frame with every other's, which plays all the tours in one test (each tour is played here
# on its own, on both renderers), and the language change, which boots the demo four times in one test
# and takes about the whole timeout here (the boot and its loaders are run here by DemoBoot).
tsan_skip='^(ShellFixture\.DemoFrameShowsTheTitleFromTheInterfaceArchive|Tours\.LastFramesDifferFromEachOther'
tsan_skip+='|DemoScreens\.LanguageChangeRestartsInTheNewLanguageAndSavesStayWithTheirLanguage)$'
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -R "$tsan_tests" -E "$tsan_skip"
# The tests of the public picture sets need ../shared/testdata beside the checkout; without it they skip.
if [ ! -d ../shared/testdata ] && [ ! -d ../../shared/testdata ]; then
  echo "note: no ../shared/testdata: the tests of the public picture sets were skipped"
fi
