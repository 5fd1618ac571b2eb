#!/bin/bash
# Builds the project and runs every test (CTest starts the servers it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" --parallel
cd "$BUILD"
ctest --output-on-failure --timeout 900 "$@"
