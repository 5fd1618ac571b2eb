#!/bin/bash
# Builds the results-line fuzz target with clang and runs it for a bounded time.
#   bench/fuzz/run.sh [seconds]        (default 60; FUZZ_BUILD_DIR picks the build folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN=${1:-60}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELLACOR_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target fuzz_resultsline
corpus="$BUILD/fuzz-corpus"
mkdir -p "$corpus"
cp tests/data/import/*.txt "$corpus"/
"$BUILD"/bin/fuzz_resultsline -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -print_final_stats=1 "$corpus"
