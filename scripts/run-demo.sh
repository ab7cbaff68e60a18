#!/usr/bin/env bash
# Installs what building and running the game needs (only the packages still missing), builds the game
# program with its demo data in build/ and runs it; arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/app/game "$@"
