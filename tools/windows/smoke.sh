#!/bin/bash
# Smoke test of the setup program under Wine, as an office would use it:
#
#   bash tools/windows/smoke.sh [SETUP.exe]      (default: the newest in build-windows/)
#
# Installs it silently (/S) into a fresh Wine prefix, installs it again over
# a changed vellacor.ini (which must stay), and then, from the installed
# folder and with the settings template the setup wrote:
# vellacor-admin init-db and seed-demo on SQLite, vellacor-passwd, the import
# of the demo results, the print of certificate-both to a PDF that poppler
# reads back (names, accents, the verification codes the print register
# holds), the export to an xlsx that openpyxl reads, the history of a
# candidate (the import's values and the print's) and its chain, a person's
# own data (titular); then the same import against a PostgreSQL server on
# 127.0.0.1 (tests/fixtures/pg), and an export through a proxy that goes
# quiet, which must end at the data layer's deadline; then the launcher under Xvfb, which must hand over to the desk whose login window
# appears (its screenshot: VELLACOR_SCREENSHOT, default smoke/login.png in the
# work folder); last the uninstaller, which leaves the settings and the data.
# VELLACOR_SMOKE_DIR keeps the work folder (default: a temporary one, removed).
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SETUP=${1:-$(ls -t "${VELLACOR_WINDOWS_BUILD:-$ROOT/build-windows}"/vellacor-setup-*.exe 2>/dev/null | head -1)}
[ -f "$SETUP" ] || { echo "sem o instalador: rode tools/windows/build.sh" >&2; exit 2; }
WORK=${VELLACOR_SMOKE_DIR:-$(mktemp -d)}
mkdir -p "$WORK"
SHOT=${VELLACOR_SCREENSHOT:-$WORK/login.png}
export VELLACOR_WINE_PREFIX=$WORK/wine VELLACOR_WINE_INSTALLED=1
rm -rf "$VELLACOR_WINE_PREFIX"
DISPLAY_PID=""
PG_DIR=""
# Ends every Windows program of the prefix (and its desktop).
end_wine() { WINEPREFIX=$VELLACOR_WINE_PREFIX wineserver -k 2>/dev/null || true; }
cleanup() {
  end_wine
  [ -n "$DISPLAY_PID" ] && kill "$DISPLAY_PID" 2>/dev/null
  [ -n "$PG_DIR" ] && bash "$ROOT/tests/fixtures/pg/pg.sh" stop "$PG_DIR" >/dev/null 2>&1
  [ -z "${VELLACOR_SMOKE_DIR:-}" ] && rm -rf "$WORK"
  return 0
}
trap cleanup EXIT

step() { printf -- '-- %s\n' "$*"; }
fail() { echo "FALHOU: $*" >&2; exit 1; }
win() { printf 'Z:%s' "${1//\//\\}"; }
INSTALLED="$VELLACOR_WINE_PREFIX/drive_c/Program Files/Vellacor"
DATA="$VELLACOR_WINE_PREFIX/drive_c/ProgramData/Vellacor"
# A program of the installed folder, run from that folder.
run() {
  local program=$1; shift
  (cd "$INSTALLED" && timeout -k 10 300 bash "$HERE/wine.sh" "C:\\Program Files\\Vellacor\\$program" "$@")
}

step "instalação silenciosa de $(basename "$SETUP")"
timeout -k 10 300 bash "$HERE/wine.sh" "$(win "$SETUP")" /S
for f in pardelo.exe pardelo.mdl.exe vellacor-cli.exe vellacor-admin.exe vellacor-passwd.exe pardelo-release.exe \
  desinstalar.exe vellacor.ini qt.conf Qt6Core.dll libpq.dll plugins/platforms/qwindows.dll \
  plugins/sqldrivers/qsqlite.dll plugins/sqldrivers/qsqlpsql.dll translations/qtbase_pt_BR.qm \
  fonts/LiberationSans-Regular.ttf fonts/tahoma.ttf; do
  [ -f "$INSTALLED/$f" ] || fail "a instalação não trouxe $f"
done
MENU="$VELLACOR_WINE_PREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vellacor/Vellacor.lnk"
[ -f "$MENU" ] || fail "sem o atalho no menu Iniciar"
grep -aq 'pardelo.exe' "$MENU" || fail "o atalho não inicia o lançador"
[ -d "$DATA/dados" ] || fail "sem a pasta de dados"

step "reinstalação: a configuração fica como estava"
printf '; ajustada nesta estação\n' >>"$INSTALLED/vellacor.ini"
timeout -k 10 300 bash "$HERE/wine.sh" "$(win "$SETUP")" /S
grep -q '^; ajustada nesta estação$' "$INSTALLED/vellacor.ini" || fail "a reinstalação substituiu vellacor.ini"

step "vellacor-admin init-db e seed-demo (SQLite em C:\\ProgramData\\Vellacor\\dados)"
run vellacor-admin.exe init-db
run vellacor-admin.exe seed-demo
[ -f "$DATA/dados/vellacor.db" ] || fail "o banco não está em C:\\ProgramData\\Vellacor\\dados"

step "vellacor-passwd"
PASSWORD="Senha-$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
printf '%s\n' "$PASSWORD" | run vellacor-passwd.exe 1001
grep -q '^1001' "$DATA/senhas" 2>/dev/null || grep -aq '1001' "$DATA/senhas" || fail "a senha não foi gravada"

step "vellacor-cli import"
cp "$ROOT/tools/demo/resultados-2012.txt" "$WORK/"
code=0
run vellacor-cli.exe import --campus 1 --year 2012 "$(win "$WORK/resultados-2012.txt")" || code=$?
[ "$code" -le 1 ] || fail "a importação terminou com o código $code"

step "vellacor-cli print --document certificate-both"
# Issued today; --force because the demo's candidates have no birthplace yet
# (tools/demo.sh prints them the same way).
months=(janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro)
today="$(date +%-d) de ${months[$(( $(date +%-m) - 1 ))]} de $(date +%Y)"
run vellacor-cli.exe print --campus 1 --year 2012 --document certificate-both --user 1001 \
  --date "$today" --force -o "$(win "$WORK/certificados.pdf")" >/dev/null
text=$(pdftotext -enc UTF-8 "$WORK/certificados.pdf" -)
grep -q "José Carlos de Oliveira" <<<"$text" || fail "o nome do diplomado não está no PDF"
grep -q "Ana Lúcia D'Ávila" <<<"$text" || fail "os acentos não estão no PDF"
grep -q "Observações:" <<<"$text" || fail "o verso não está no PDF"
codes=$(grep -oE '\b[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}\b' <<<"$text" | tr -d '-' | sort -u)
[ -n "$codes" ] || fail "nenhum código de verificação no PDF"
registered=$(sqlite3 "$DATA/dados/vellacor.db" "SELECT CODIGO FROM ENEM_EMISSOES" | sort -u)
[ "$codes" = "$registered" ] || fail "os códigos do PDF não são os do registro de emissões"

step "vellacor-cli export para xlsx"
run vellacor-cli.exe export --year 2012 -o "$(win "$WORK/lista.xlsx")" >/dev/null
/usr/bin/python3 - "$WORK/lista.xlsx" <<'PY'
import sys, openpyxl
rows = list(openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True))
names = [r[rows[0].index("NOME_INTERESSADO")] for r in rows[1:]]
assert "JOSÉ CARLOS DE OLIVEIRA" in names, names
assert "ANA LÚCIA D'ÁVILA" in names, names
PY

step "vellacor-cli history, vellacor-admin verify-history, vellacor-cli titular"
# The history the SQLite triggers and the programs' functions wrote: the
# import's values and the print's, by the staff member and the workstation.
run vellacor-cli.exe history --registration 120000001 --format csv -o "$(win "$WORK/historico.csv")" >/dev/null
/usr/bin/python3 - "$WORK/historico.csv" "$(sqlite3 "$DATA/dados/vellacor.db" \
  "SELECT CODIGO FROM ENEM_EMISSOES WHERE NUM_INSCRICAO = '120000001'" | sort | paste -sd,)" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig"), delimiter=";"))
assert {r["num_inscricao"] for r in rows} == {"120000001"}, rows
imported = {r["coluna"]: r["depois"] for r in rows if r["acao"] == "IMPORTACAO"}
assert imported.get("NOME_INTERESSADO") == "JOSÉ CARLOS DE OLIVEIRA", imported
printed = [r for r in rows if r["acao"] == "EMISSAO"]
assert printed and {r["usuario"] for r in printed} == {"1001"}, printed
assert all(r["estacao"] and r["programa"] for r in rows), rows
codes = sorted({r["depois"] for r in printed if r["coluna"] == "CODIGO"})
assert ",".join(codes) == sys.argv[2], (codes, sys.argv[2])
PY
run vellacor-admin.exe verify-history >"$WORK/verify-history.txt" || fail "verify-history: $(cat "$WORK/verify-history.txt")"
run vellacor-cli.exe titular --cpf 123.456.789-09 -o "$(win "$WORK/titular.pdf")" >/dev/null
text=$(pdftotext -enc UTF-8 "$WORK/titular.pdf" -)
grep -q "José Carlos de Oliveira\|JOSÉ CARLOS DE OLIVEIRA" <<<"$text" || fail "o titular não está no PDF"
! grep -qi "Ana Lúcia" <<<"$text" || fail "o PDF do titular traz outra pessoa"
/usr/bin/python3 - "$WORK/titular.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
assert [c["num_inscricao"] for c in data["certificados"]] == ["120000001"], data
assert data["certificados"][0]["emissoes"], data
assert "ANA L" not in json.dumps(data, ensure_ascii=False), data
PY

step "PostgreSQL em 127.0.0.1: a mesma importação"
PG_DIR=$WORK/pg
bash "$ROOT/tests/fixtures/pg/pg.sh" start "$PG_DIR" >/dev/null
# shellcheck disable=SC1091
. "$PG_DIR/pg.env"
cat >"$WORK/postgres.ini" <<INI
[database]
driver=postgresql
host=$PG_HOST
port=$PG_PORT
name=$PG_DATABASE
user=$PG_USER
sslmode=disable
[directory]
kind=local
file=C:\\ProgramData\\Vellacor\\senhas
INI
export VELLACOR_CONFIG
VELLACOR_CONFIG=$(win "$WORK/postgres.ini")
run vellacor-admin.exe init-db
run vellacor-admin.exe seed-demo
code=0
run vellacor-cli.exe import --campus 1 --year 2012 "$(win "$WORK/resultados-2012.txt")" || code=$?
[ "$code" -le 1 ] || fail "a importação no PostgreSQL terminou com o código $code"
rows=$(psql -h "$PG_HOST" -p "$PG_PORT" -U "$PG_USER" -d "$PG_DATABASE" -Atc \
  "SELECT COUNT(*) FROM enem_certificado WHERE ano = '2012' AND codunidade = 1")
sqlite_rows=$(sqlite3 "$DATA/dados/vellacor.db" "SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE ANO = '2012' AND CODUNIDADE = 1")
[ "$rows" -gt 0 ] && [ "$rows" = "$sqlite_rows" ] || fail "PostgreSQL tem $rows linhas, o SQLite $sqlite_rows"

step "PostgreSQL calado: a conexão e a leitura terminam no prazo"
# A proxy (tests/fixtures/cut) that stops forwarding: at once, so the
# connection is never completed (timeout), or in the middle of a long read,
# which the data layer's deadline cuts (statementtimeout + timeout).
psql -q -h "$PG_HOST" -p "$PG_PORT" -U "$PG_USER" -d "$PG_DATABASE" -c \
  "INSERT INTO enem_certificado (num_inscricao, ano, codunidade, nome_interessado, registros)
   SELECT 'L' || g, '2099', 1, 'CANDIDATO ' || g, repeat('x', 200) FROM generate_series(1, 20000) g"
coproc PROXY { exec /usr/bin/python3 "$ROOT/tests/fixtures/cut/cutproxy.py" --target-port "$PG_PORT"; }
read -r word PROXY_PORT <&"${PROXY[0]}"
[ "$word" = PORT ] || fail "o proxy não começou"
sed -e "s/^port=.*/port=$PROXY_PORT/" -e 's/^\[database\]$/&\ntimeout=2\nstatementtimeout=1/' \
  "$WORK/postgres.ini" >"$WORK/calado.ini"
VELLACOR_CONFIG=$(win "$WORK/calado.ini")
quiet_export() {  # STALL-AFTER-BYTES EXPECTED-SECONDS
  echo "stall $1" >&"${PROXY[1]}"
  read -r word <&"${PROXY[0]}"
  local out=$WORK/calado-$1.xlsx t0=$SECONDS code=0
  run vellacor-cli.exe export --year 2099 -o "$(win "$out")" >"$WORK/calado.txt" 2>&1 || code=$?
  [ "$code" -ne 0 ] || fail "a exportação por um servidor calado terminou bem"
  [ $((SECONDS - t0)) -lt 60 ] || fail "a exportação por um servidor calado levou $((SECONDS - t0)) s"
  grep -q "não respondeu em $2 segundos" "$WORK/calado.txt" || fail "sem o aviso do prazo: $(cat "$WORK/calado.txt")"
  [ ! -e "$out" ] || fail "a exportação interrompida deixou $out"
  echo "   $((SECONDS - t0)) s: $(grep -m1 'não respondeu' "$WORK/calado.txt")"
  echo pass >&"${PROXY[1]}"
  read -r word <&"${PROXY[0]}"
}
quiet_export 0 2
quiet_export 300000 3
exec {PROXY[1]}>&-
unset VELLACOR_CONFIG

step "o lançador sob o Xvfb passa ao balcão, que mostra o login"
end_wine  # the desktop of the runs without a display would keep every window off the screen
for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
DISPLAY_PID=$!
export DISPLAY=:$n
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.2; done
run pardelo.exe >/dev/null 2>&1 &
found=""
for _ in $(seq 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Controle de Acesso de Sistemas"'; then found=1; break; fi
  sleep 1
done
[ -n "$found" ] || fail "a janela de login não apareceu"
sleep 2  # the window paints its controls
mkdir -p "$(dirname "$SHOT")"
import -display ":$n" -window root "$SHOT"
xwininfo -root -tree | grep '"Controle de Acesso de Sistemas"' | grep -q '"pardelo.mdl.exe"' ||
  fail "a janela de login não é do balcão pardelo.mdl.exe"
echo "   captura: $SHOT"
end_wine
kill "$DISPLAY_PID" 2>/dev/null; DISPLAY_PID=""
unset DISPLAY

step "desinstalação silenciosa"
run desinstalar.exe /S
for _ in $(seq 60); do [ -f "$INSTALLED/pardelo.exe" ] || break; sleep 1; done
[ ! -f "$INSTALLED/pardelo.exe" ] || fail "a desinstalação deixou os programas"
[ -f "$INSTALLED/vellacor.ini" ] || fail "a desinstalação levou a configuração"
[ -f "$DATA/dados/vellacor.db" ] || fail "a desinstalação levou os dados"
[ ! -f "$MENU" ] || fail "a desinstalação deixou o atalho"

echo "smoke: 1 passed, 0 failed"
