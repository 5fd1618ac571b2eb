#!/bin/bash
# Stages the Windows programs of a cross build with everything they need to
# run (the DLLs they load, Qt's plugins and pt-BR translations, the report's
# fonts, qt.conf) and makes the setup program with makensis:
#
#   bash tools/windows/package.sh BUILD_DIR     ->  BUILD_DIR/vellacor-setup-VERSION.exe
#
# Called by build.sh; the staged folder is BUILD_DIR/stage.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=$(cd "$1" && pwd)
CACHE=${VELLACOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vellacor-windows}
PREFIX=$CACHE/prefix
HOST=x86_64-w64-mingw32
STAGE=$BUILD/stage
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
GCC_RUNTIME=$(dirname "$($HOST-g++-posix -print-libgcc-file-name)")
DLL_FOLDERS=("$PREFIX/bin" "$PREFIX/lib" "$GCC_RUNTIME" "/usr/$HOST/lib")

rm -rf "$STAGE"
mkdir -p "$STAGE"/{plugins,translations,fonts}

# The programs; the desk under the name the launcher derives from its own.
for program in pardelo vellacor-cli vellacor-admin vellacor-passwd pardelo-release; do
  cp "$BUILD/bin/$program.exe" "$STAGE/"
done
cp "$BUILD/bin/vellacor.exe" "$STAGE/pardelo.mdl.exe"

for plugin in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll \
  sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll imageformats/qjpeg.dll imageformats/qgif.dll \
  imageformats/qico.dll; do
  mkdir -p "$STAGE/plugins/$(dirname "$plugin")"
  cp "$PREFIX/plugins/$plugin" "$STAGE/plugins/$plugin"
done

# Every DLL a staged file loads, found in the prefix or the MinGW runtime
# (Windows names are case-blind: LIBPQ.dll is libpq.dll); the system's own
# (KERNEL32, USER32, ...) are found in none and stay out.
declare -A STAGED
stage_dependencies() {
  local name folder found
  for name in $($HOST-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'); do
    [ -n "${STAGED[${name,,}]:-}" ] && continue
    for folder in "${DLL_FOLDERS[@]}"; do
      found=$(find "$folder" -maxdepth 1 -iname "$name" -print -quit)
      if [ -n "$found" ]; then
        STAGED[${name,,}]=1
        cp "$found" "$STAGE/"
        stage_dependencies "$found"
        break
      fi
    done
  done
}
while IFS= read -r -d '' file; do
  stage_dependencies "$file"
done < <(find "$STAGE" -name '*.exe' -print0 -o -name '*.dll' -print0)

# Libraries=. : the offscreen platform (vellacor-cli) reads its fonts from
# Libraries/fonts, the folder of the report's fonts.
cat >"$STAGE/qt.conf" <<'CONF'
[Paths]
Prefix=.
Libraries=.
Plugins=plugins
Translations=translations
CONF
cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$STAGE/translations/"

bash "$HERE/fonts.sh" "$STAGE/fonts"

cp "$HERE/vellacor.ini" "$STAGE/vellacor.ini.modelo"
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$BUILD/vellacor-setup-$VERSION.exe" \
  "$HERE/vellacor.nsi"
echo "$BUILD/vellacor-setup-$VERSION.exe"
