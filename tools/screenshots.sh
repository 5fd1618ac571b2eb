#!/bin/bash
# Takes the user's guide's screenshots (docs/img/*.png) from the real programs.
#
# Builds what it needs, makes a demo database in a temporary folder, starts
# the desk (its test-only entry point desk_screenshots, tests/screenshots)
# under Xvfb, a 1366x768 screen with no window manager, and drives it
# through each state the guide shows, photographing each window; then
# serves the verification page of one printed certificate with
# vellacor-verifica and photographs it in headless chromium. The pictures
# are reduced to 256 colours and replace those in docs/img.
#
#   bash tools/screenshots.sh            # BUILD_DIR (default build/) is the build folder
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-build}
IMG=$ROOT/docs/img

say() { printf '== %s\n' "$*"; }

# --- Debian packages ------------------------------------------------------

PACKAGES=(xvfb xauth imagemagick chromium sqlite3 fonts-liberation2 fonts-dejavu-core)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "apt: ${missing[*]}"
  sudo=""
  [ "$(id -u)" != 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

# --- the programs ---------------------------------------------------------

if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
say "build"
cmake --build "$BUILD" --parallel "${SCREENSHOTS_JOBS:-6}" \
  --target desk_screenshots vellacor-admin vellacor-passwd vellacor-verifica >/dev/null
BIN=$(cd "$BUILD/bin" && pwd)

# --- a demo office in a temporary folder ----------------------------------

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vellacor-screenshots.XXXXXX")
XVFB_PID="" VERIFY_PID=""
cleanup() {
  [ -n "$VERIFY_PID" ] && kill "$VERIFY_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/dados" "$WORK/arquivos" "$WORK/fotos"
chmod 700 "$WORK"

export VELLACOR_CONFIG=$WORK/vellacor.ini
cat >"$VELLACOR_CONFIG" <<INI
[database]
driver=sqlite
name=dados/vellacor.db

[directory]
kind=local
file=$WORK/senhas

[certificate]
verification=https://www.zelvaria.edu.br/validar

[verifier]
listen=127.0.0.1
port=0
INI
say "demo database"
"$BIN/vellacor-admin" init-db >/dev/null
"$BIN/vellacor-admin" seed-demo >/dev/null
PASSWORD=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
printf '%s\n' "$PASSWORD" | "$BIN/vellacor-passwd" 1001 >/dev/null

# The demo's results of 2012 and a few more candidates, two of them on
# lines the import rejects (a grade with a letter in it, no name).
RESULTS=$WORK/arquivos/resultados-2012.txt
cp tools/demo/resultados-2012.txt "$RESULTS"
iconv -f UTF-8 -t WINDOWS-1252 >>"$RESULTS" <<'TXT'
6;120000006;BRUNO ALVES PEREIRA;SANDRA ALVES PEREIRA;6612345;SSP;ZV;RUA DOS IPÊS;310;;JARDIM SUL;PORTO ALVO;70200000;ZV;444.555.666-23;05/03/1991;478.2;501,3;466.9;452.0;600;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO
7;120000007;CARLA REGINA MOURA;TEREZA MOURA;5190876;SSP;ZV;AVENIDA DAS PALMEIRAS;52;BLOCO C;CENTRO;ZELVARIA;70000000;ZV;555.666.777-32;11/09/1986;512.0;488,4;470.3;461.7;640;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO
8;120000008;DANIEL SOUZA LIMA;VERA SOUZA LIMA;4478120;SSP;ZV;RUA SETE;19;;VILA NOVA;ZELVARIA;70100000;ZV;666.777.888-41;28/02/1990;4OO,5;455,0;430.1;420.6;520;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO
9;120000009;;LAURA MENDES;3902214;SSP;ZV;RUA DO PORTO;5;;CENTRO;PORTO ALVO;70200000;ZV;777.888.999-50;14/06/1984;466.0;470,2;452.8;441.3;580;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO
10;120000010;ÉRICA FONSECA DIAS;MARTA FONSECA;8123456;SSP;ZV;TRAVESSA DO SOL;88;CASA;JARDIM SUL;PORTO ALVO;70200000;ZV;888.999.000-69;21/12/1992;489.9;476,5;481.2;470.0;620;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO
TXT

# --- the desk under Xvfb --------------------------------------------------

say "Xvfb 1366x768"
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -dpi 96 -nolisten tcp -auth /dev/null >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { cat "$WORK/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$WORK/display")

say "the desk, window by window"
# The desk saves where its dialogs start, the user's documents folder, and
# the pictures show those paths: where the system lets an ordinary user
# have a mount namespace of their own, the desk runs there with a fresh
# /home/secretaria (a tmpfs over /home, seen by no other process); else
# with a home folder in the temporary folder.
desk_tour() {  # HOME, then the results file
  mkdir -p "$1/Documentos" "$1/.config"
  printf 'XDG_DOCUMENTS_DIR="%s/Documentos"\n' "$1" >"$1/.config/user-dirs.dirs"
  cp "$2" "$1/Documentos/"
  printf '%s\n' "$PASSWORD" |
    env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb HOME="$1" XDG_CONFIG_HOME="$1/.config" LANG=pt_BR.UTF-8 \
      timeout 600 "$BIN/desk_screenshots" "$WORK/fotos" "$1/Documentos/$(basename "$2")" >/dev/null
}
export -f desk_tour
export DISPLAY PASSWORD WORK BIN
if unshare --user --map-root-user --mount true 2>/dev/null; then
  unshare --user --map-root-user --mount bash -c \
    'mount -t tmpfs -o mode=0755 tmpfs /home && desk_tour /home/secretaria "$0"' "$RESULTS"
else
  desk_tour "$WORK/home" "$RESULTS"
fi

# --- the verification page ------------------------------------------------

say "the verification page"
CODE=$(sqlite3 "$WORK/dados/vellacor.db" \
  "select CODIGO from ENEM_EMISSOES where CODIGO is not null order by MOMENTO desc limit 1")
[ -n "$CODE" ] || { echo "no printed document with a code in the register" >&2; exit 1; }
"$BIN/vellacor-verifica" >"$WORK/verifica.out" 2>"$WORK/verifica.log" &
VERIFY_PID=$!
URL=""
for _ in $(seq 100); do
  URL=$(grep -o 'http://[^ ]*/' "$WORK/verifica.out" || true)
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || { cat "$WORK/verifica.log" >&2; echo "vellacor-verifica did not start" >&2; exit 1; }
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$WORK/chromium" \
  --window-size=1366,768 --screenshot="$WORK/fotos/verificacao.png" "${URL}validar?codigo=$CODE" \
  >/dev/null 2>&1

# --- smaller pictures in docs/img -----------------------------------------

say "docs/img"
mkdir -p "$IMG"
rm -f "$IMG"/*.png
for shot in "$WORK"/fotos/*.png; do
  convert "$shot" -strip +dither -colors 256 -define png:compression-level=9 "PNG8:$IMG/$(basename "$shot")"
done
ls -l "$IMG"
du -ch "$IMG"/*.png | tail -n1
