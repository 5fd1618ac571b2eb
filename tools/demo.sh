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
# The demo folder's LEIA-ME: its users, their password and how to use it.
write_readme() {
  cat >"$DEMO/LEIA-ME.txt" <<LEIAME
Demonstração do Vellacor

Usuários da demonstração, senha: $1
  1001  perfil A, Campus Norte (pode mudar de campus e editar as observações)
  1002  Campus Sul

Para experimentar a importação: aba "Importar", ano 2012,
arquivo $DEMO/resultados-2012.txt.
O banco de dados da demonstração fica em $DATA/;
apague a pasta $DEMO para começar de novo.
O guia do usuário está em $ROOT/docs/guia.md.
LEIAME
  chmod 600 "$DEMO/LEIA-ME.txt"
}
if [ ! -f "$DEMO/senhas" ]; then
  # A fresh password for this demo folder, shown once: no built-in secret.
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)
  printf '%s\n' "$password" | "$BUILD/bin/vellacor-passwd" 1001 >/dev/null
  printf '%s\n' "$password" | "$BUILD/bin/vellacor-passwd" 1002 >/dev/null
  write_readme "$password"
elif grep -q '^Demo users .*, password: ' "$DEMO/LEIA-ME.txt" 2>/dev/null; then
  # Earlier demo folders kept a one-line LEIA-ME in English: the same password, in Portuguese.
  write_readme "$(sed -n 's/^Demo users .*, password: //p' "$DEMO/LEIA-ME.txt" | head -n1)"
fi
cat "$DEMO/LEIA-ME.txt" 2>/dev/null || true

# A small results file to try the import with (year 2012; LEIA-ME says how).
cp -n tools/demo/resultados-2012.txt "$DEMO/" 2>/dev/null || true

# Without a display (a bare server) the demo does the main job from the
# command line and says where the results are; with one, the desk starts
# through its launcher.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && { [ -z "${QT_QPA_PLATFORM:-}" ] || [ "$QT_QPA_PLATFORM" = offscreen ]; }; then
  CLI="$BUILD/bin/vellacor-cli"
  echo "Sem tela: a demonstração de 2012 é importada, impressa e exportada pela linha de comando."
  # Exit code 1 only says that some lines were rejected (they are listed).
  "$CLI" import --campus 1 --year 2012 --overwrite no "$DEMO/resultados-2012.txt" || [ $? -eq 1 ]
  # Issued today; --force because the demo's candidates have no birthplace
  # yet (a records office completes it on the student tab before printing).
  months=(janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro)
  today="$(date +%-d) de ${months[$(( $(date +%-m) - 1 ))]} de $(date +%Y)"
  "$CLI" print --campus 1 --year 2012 --document certificate-both --date "$today" --force \
    --output "$DEMO/certificados-2012.pdf" >/dev/null
  "$CLI" export --year 2012 --output "$DEMO/lista-2012.xlsx" >/dev/null
  echo "Certificados de 2012, cada frente seguida do seu verso: $DEMO/certificados-2012.pdf"
  echo "Listagem de 2012 (planilha): $DEMO/lista-2012.xlsx"
  echo "O Vellacor precisa de uma tela: rode bash tools/demo.sh numa máquina com tela e entre com um destes usuários."
  cat "$DEMO/LEIA-ME.txt"
  exit 0
fi
exec "$BUILD/bin/pardelo"
