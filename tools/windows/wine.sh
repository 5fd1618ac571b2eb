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

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The installed programs carry their DLLs; the build's need the prefix's.
if [ -z "${VELLACOR_WINE_INSTALLED:-}" ]; then
  GCC_RUNTIME=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  export WINEPATH="$(winpath "$PREFIX/bin");$(winpath "$PREFIX/lib");$(winpath "$GCC_RUNTIME");$(winpath /usr/x86_64-w64-mingw32/lib)"
  export QT_PLUGIN_PATH=$(winpath "$PREFIX/plugins")
fi
WINE=/usr/lib/wine/wine64
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine)
mkdir -p "$WINEPREFIX"
exec "$WINE" "$@"
