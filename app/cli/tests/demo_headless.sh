#!/bin/bash
# Runs tools/demo.sh with no display into a fresh demo folder, twice (the
# second run finds the folder as the first left it, with the LEIA-ME of an
# earlier demo), and reads its results back: pdftotext finds a demo candidate
# on the front and the back pages, openpyxl reads the listing's rows.
set -euo pipefail
SOURCE=$1
BUILD=$2
DEMO=$(mktemp -d)
trap 'rm -rf "$DEMO"' EXIT
for run in 1 2; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DEMO_DIR="$DEMO" BUILD_DIR="$BUILD" \
    bash "$SOURCE/tools/demo.sh" >"$DEMO/run$run.log" 2>&1 || { cat "$DEMO/run$run.log"; exit 1; }
  password=$(sed -n 's/^Usuários da demonstração, senha: //p' "$DEMO/LEIA-ME.txt")
  [ -n "$password" ] || { cat "$DEMO/LEIA-ME.txt"; exit 1; }
  if [ $run = 1 ]; then  # the second run finds the one-line LEIA-ME earlier demo folders kept
    printf 'Demo users 1001 (profile A, Campus Norte) and 1002 (Campus Sul), password: %s\n' \
      "$password" >"$DEMO/LEIA-ME.txt"
  fi
done
grep -q "certificados-2012.pdf" "$DEMO/run2.log"
grep -qx "Usuários da demonstração, senha: $password" "$DEMO/run2.log"  # the same password, in Portuguese
text=$(pdftotext -enc UTF-8 "$DEMO/certificados-2012.pdf" -)
grep -q "José Carlos de Oliveira" <<<"$text"           # the holder on a front page
grep -q "Observações:" <<<"$text"                      # a back page
pages=$(pdfinfo "$DEMO/certificados-2012.pdf" | awk '/^Pages:/ {print $2}')
/usr/bin/python3 - "$DEMO/lista-2012.xlsx" "$pages" <<'PY'
import sys, openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
names = [r[rows[0].index("NOME_INTERESSADO")] for r in rows[1:]]
assert "JOSÉ CARLOS DE OLIVEIRA" in names, names
assert int(sys.argv[2]) == 2 * len(names), (sys.argv[2], names)  # a front and a back per candidate
PY
echo "demo without a display: $pages pages, listing read"
