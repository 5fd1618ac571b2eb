#!/bin/bash
# Builds the programs and runs the desk through its launcher on the embedded
# default: a SQLite demo database, a local password file and the demo campuses.
# Without a display it imports, prints and exports the demo of 2012 instead.
# The demo folder (demo/ or $DEMO_DIR) keeps its database between runs, in a
# folder of its own (dados/): the file dialogs browse the demo folder, and
# nothing but SQLite should ever open the database's files.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD_DIR:-build}
DEMO=${DEMO_DIR:-$ROOT/demo}
DATA=$DEMO/dados

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel --target vellacor pardelo pardelo-desk vellacor-admin vellacor-passwd vellacor-cli

mkdir -p "$DEMO" "$DATA"
chmod 700 "$DEMO" "$DATA"
export VELLACOR_CONFIG="$DEMO/vellacor.ini"
if [ ! -f "$VELLACOR_CONFIG" ]; then
  cat >"$VELLACOR_CONFIG" <<INI
[database]
driver=sqlite
name=dados/vellacor-demo.db

[directory]
kind=local
file=$DEMO/senhas

[certificate]
verification=https://www.zelvaria.edu.br/validar
INI
fi
# Earlier demo folders kept the database beside the results file.
if [ -f "$DEMO/vellacor-demo.db" ] && [ ! -e "$DATA/vellacor-demo.db" ]; then
  mv "$DEMO"/vellacor-demo.db* "$DATA/"
  sed -i 's|^name=vellacor-demo\.db$|name=dados/vellacor-demo.db|' "$VELLACOR_CONFIG"
fi
if [ ! -f "$DATA/vellacor-demo.db" ]; then
  "$BUILD/bin/vellacor-admin" init-db
  "$BUILD/bin/vellacor-admin" seed-demo
fi
if [ ! -f "$DEMO/senhas" ]; then
  # A fresh password for this demo folder, shown once: no built-in secret.
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  printf '%s\n' "$password" | "$BUILD/bin/vellacor-passwd" 1001 >/dev/null
  printf '%s\n' "$password" | "$BUILD/bin/vellacor-passwd" 1002 >/dev/null
  printf 'Demo users 1001 (profile A, Campus Norte) and 1002 (Campus Sul), password: %s\n' "$password" \
    | tee "$DEMO/LEIA-ME.txt"
  chmod 600 "$DEMO/LEIA-ME.txt"
else
  cat "$DEMO/LEIA-ME.txt" 2>/dev/null || true
fi

# A small results file to try the import with (year 2012).
cp -n tools/demo/resultados-2012.txt "$DEMO/" 2>/dev/null || true
echo "To try the import: tab Importar, year 2012, file $DEMO/resultados-2012.txt"

# Without a display (a bare server) the demo does the main job from the
# command line and says where the results are; with one, the desk starts
# through its launcher.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && { [ -z "${QT_QPA_PLATFORM:-}" ] || [ "$QT_QPA_PLATFORM" = offscreen ]; }; then
  CLI="$BUILD/bin/vellacor-cli"
  echo "No display: importing, printing and exporting the demo of 2012 from the command line."
  # Exit code 1 only says that some lines were rejected (they are listed).
  "$CLI" import --campus 1 --year 2012 --overwrite no "$DEMO/resultados-2012.txt" || [ $? -eq 1 ]
  # Issued today; --force because the demo's candidates have no birthplace
  # yet (a records office completes it on the student tab before printing).
  months=(janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro)
  today="$(date +%-d) de ${months[$(( $(date +%-m) - 1 ))]} de $(date +%Y)"
  "$CLI" print --campus 1 --year 2012 --document certificate-both --date "$today" --force \
    --output "$DEMO/certificados-2012.pdf" >/dev/null
  "$CLI" export --year 2012 --output "$DEMO/lista-2012.xlsx" >/dev/null
  echo "Certificates of 2012, each front then its back: $DEMO/certificados-2012.pdf"
  echo "Listing of 2012 (workbook): $DEMO/lista-2012.xlsx"
  echo "The desk needs a display: run bash tools/demo.sh on one, and log in with"
  cat "$DEMO/LEIA-ME.txt"
  exit 0
fi
exec "$BUILD/bin/pardelo"
