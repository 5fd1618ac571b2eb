#!/bin/bash
# Runs a Windows program of the cross build under Wine, with the toolchain
# prefix's and MinGW's DLLs on its path: CTest's cross-compiling emulator for
# the Windows tests, and the smoke test's runner.
#
#   bash tools/windows/wine.sh PROGRAM.exe [ARGUMENTS...]
#
# WINEPREFIX: VELLACOR_WINE_PREFIX, or wine/ in the windows cache folder. The
# first run creates it (about 20 s); Mono and Gecko are not installed.
set -euo pipefail
CACHE=${VELLACOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellacor-windows}
PREFIX=$CACHE/prefix
export WINEPREFIX=${VELLACOR_WINE_PREFIX:-$CACHE/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
# Qt writes its messages (and QtTest its report) to the debugger when no
# console is attached; here they belong on the standard streams.
export QT_FORCE_STDERR_LOGGING=1

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The installed programs carry their DLLs; the build's need the prefix's.
if [ -z "${VELLACOR_WINE_INSTALLED:-}" ]; then
  GCC_RUNTIME=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  export WINEPATH="$(winpath "$PREFIX/bin");$(winpath "$PREFIX/lib");$(winpath "$GCC_RUNTIME");$(winpath /usr/x86_64-w64-mingw32/lib)"
fi
# Wine keeps the Unix QT_* variables (and PATH) from Windows programs and
# passes WINEQT_* (and WINEPATH) under the plain name instead.
while IFS='=' read -r name _; do
  export "WINE$name=${!name}"
done < <(env | grep '^QT_[A-Z_]*=')
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
mkdir -p "$WINEPREFIX"
# Windows keeps the computer name under ControlSet001 too, where the login
# reads it; a fresh Wine prefix has it only under CurrentControlSet.
if [ ! -f "$WINEPREFIX/.vellacor-computername" ]; then
  "$WINE" reg add 'HKLM\SYSTEM\ControlSet001\Control\ComputerName\ComputerName' /v ComputerName \
    /d "$(hostname | cut -c1-15 | tr '[:lower:]' '[:upper:]')" /f >/dev/null 2>&1
  touch "$WINEPREFIX/.vellacor-computername"
fi
exec "$WINE" "$@"
