#!/bin/bash
# Runs clang-tidy with the checks of .clang-tidy over every source file of the
# tree, using the compile commands of a configured build (default: build/);
# fails on the first finding. A few minutes on a workstation.
#   tools/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${BUILD_DIR:-build}}
if [[ ! -f "$BUILD/compile_commands.json" ]]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# The generated headers (forms, meta-objects) must exist before the analysis.
cmake --build "$BUILD" --target all_autogen 2>/dev/null || cmake --build "$BUILD"
root=$(pwd)
run-clang-tidy -p "$BUILD" -quiet -j "${TIDY_JOBS:-$(nproc)}" "^$root/(app|core|db|launcher|bench|verification)/.*\.cpp$"
