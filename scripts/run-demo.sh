#!/usr/bin/env bash
# Installs what is needed, builds the game program with its demo data and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/app/game "$@"
