#!/bin/bash
# Builds the project and runs every test (CTest starts the servers it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
# Warnings are errors here (this is what CI runs), and the libraries'
# dependencies must point down only (tools/check-layers.py).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLACOR_WERROR=ON --graphviz="$BUILD/graph/targets.dot"
/usr/bin/python3 tools/check-layers.py "$BUILD/graph/targets.dot" >/dev/null
cmake --build "$BUILD" --parallel
cd "$BUILD"
ctest --output-on-failure --timeout 900 "$@"
