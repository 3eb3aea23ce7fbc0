#!/usr/bin/env bash
# Sets up a fresh machine, builds the program and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target harrowmark
exec build/release/src/main/harrowmark "$@"
