#!/bin/bash
# CTest's cross-compiling emulator for the Windows test programs: runs one
# under Wine (tools/windows/wine.sh) and prints its report. Under Wine a
# QtTest program's own standard output stays empty, so the report goes to a
# file that is printed once the program has ended; the exit code is the
# program's.
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
report=$(mktemp --suffix=.txt)
trap 'rm -f "$report"' EXIT
bash "$HERE/wine.sh" "$@" -o "Z:${report//\//\\},txt"
code=$?
cat "$report"
exit $code
