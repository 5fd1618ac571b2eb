// The history's triggers, functions, view and index, written from the schema
// description: each recorded table's columns are listed in its triggers, so
// a write costs one history row built without a look at the catalogue.

#include "history.h"
#include "historyschema.h"

#include "dberror.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vellacor::history {
namespace {

using detail::Kind;
using detail::recorded;
using Recorded = detail::RecordedTable;

const QList<ColumnDef> &columnsOf(const Recorded &r)
{
    return r.columns();
}

enum class Operation { Insert, Update, Delete };

const char *operationWord(Operation op)
{
    switch (op) {
    case Operation::Insert: return "INSERT";
    case Operation::Update: return "UPDATE";
    case Operation::Delete: return "DELETE";
    }
    return "";
}

QChar operationLetter(Operation op)
{
    return QLatin1Char(operationWord(op)[0]);
}

// The action stored for a write; `importing` is the SQL that tells whether an
// import is running on the session (null: never).
QString actionExpression(const Recorded &r, Operation op, const QString &importing)
{
    const auto quoted = [](const QString &a) { return QLatin1Char('\'') + a + QLatin1Char('\''); };
    const auto duringImport = [&](const QString &normal, const QString &imported) {
        return importing.isEmpty() ? quoted(normal)
                                   : QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END")
                                         .arg(importing, quoted(imported), quoted(normal));
    };
    switch (op) {
    case Operation::Delete: return quoted(actions::Delete);
    case Operation::Insert:
        if (r.kind == Kind::Certificate)
            return duringImport(actions::Insert, actions::Import);
        return quoted(r.kind == Kind::PrintRegister ? actions::Print : actions::Insert);
    case Operation::Update:
        if (r.kind == Kind::Certificate)
            return duringImport(actions::Update, actions::ImportOverwrite);
        if (r.kind == Kind::PrintRegister)
            return QStringLiteral("CASE WHEN OLD.CANCELADO_EM IS NULL AND NEW.CANCELADO_EM IS NOT NULL THEN %1 ELSE %2 END")
                .arg(quoted(actions::PrintCancelled), quoted(actions::Update));
    }
    return quoted(actions::Update);
}

// CHAVE: the key columns of the row, joined by "/".
QString keyExpression(const Recorded &r, const QString &row, Dialect d)
{
    if (r.key.isEmpty())
        return QStringLiteral("NULL");
    const QString cast = d == Dialect::PostgreSql ? QStringLiteral("::text") : QString();
    if (r.key.size() == 1)
        return row + '.' + r.key.first() + cast;
    QStringList parts;
    for (const QString &c : r.key)
        parts << QStringLiteral("coalesce(%1.%2%3, '')").arg(row, c, cast);
    return parts.join(QStringLiteral(" || '/' || "));
}

struct RowColumns {
    QString registration, year, campus;
};

RowColumns rowColumns(const Recorded &r, const QString &row)
{
    if (r.candidate)
        return {row + ".NUM_INSCRICAO", row + ".ANO", row + ".CODUNIDADE"};
    if (r.campus)
        return {"NULL", "NULL", row + ".CODUNIDADE"};
    return {"NULL", "NULL", "NULL"};
}

const QString HistoryColumns = QStringLiteral(
    "ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, CHAVE, NUM_INSCRICAO, ANO, CODUNIDADE, ANTES, DEPOIS, HASH");

// ANTES and DEPOIS hold the written columns as JSON objects keyed by the
// column's name in lower case: an insert's columns with a value in DEPOIS, a
// delete's in ANTES, an update's changed columns in both (a value that became
// empty as null).

// ---- SQLite ------------------------------------------------------------

// A row's columns that have a value: json_patch drops the others.
QString sqliteRowObject(const Recorded &r, const QString &row)
{
    QStringList members;
    for (const ColumnDef &c : columnsOf(r))
        members << QStringLiteral("'%1', %2.%3").arg(c.name.toLower(), row, c.name);
    return QStringLiteral("json_patch('{}', json_object(%1))").arg(members.join(QStringLiteral(", ")));
}

// The FROM of an update's values: its changed columns, before and after, and how many.
QString sqliteChangedColumns(const Recorded &r)
{
    QStringList columns;
    for (const ColumnDef &c : columnsOf(r))
        columns << QStringLiteral("SELECT '%1' AS c, OLD.%2 AS b, NEW.%2 AS a").arg(c.name.toLower(), c.name);
    return QStringLiteral("(SELECT json_group_object(c, b) AS ANTES, json_group_object(c, a) AS DEPOIS, count(*) AS N "
                          "FROM (%1) WHERE b IS NOT a) d")
        .arg(columns.join(QStringLiteral(" UNION ALL ")));
}

QString sqliteTriggerName(const Recorded &r, Operation op, bool session)
{
    return QStringLiteral("%1%2_HIST_%3").arg(session ? QStringLiteral("VELLACOR_") : QString(), r.table).arg(operationLetter(op));
}

// The database's own trigger, for every other program: it records the row
// unsealed (SQLite has no SHA-256 in SQL), and the next write of a program
// seals it.
QString sqliteTrigger(const Recorded &r, Operation op)
{
    const QString row = op == Operation::Delete ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const RowColumns rc = rowColumns(r, row);
    QString before = QStringLiteral("NULL"), after = QStringLiteral("NULL"), from, changed = QStringLiteral("1");
    switch (op) {
    case Operation::Insert: after = sqliteRowObject(r, row); break;
    case Operation::Delete: before = sqliteRowObject(r, row); break;
    case Operation::Update:
        before = QStringLiteral("d.ANTES");
        after = QStringLiteral("d.DEPOIS");
        changed = QStringLiteral("d.N");
        from = QStringLiteral(" FROM ") + sqliteChangedColumns(r);
        break;
    }
    const QString body =
        QStringLiteral("INSERT INTO %1 (%2)\nSELECT NULL, datetime('now', 'localtime'), NULL, NULL, 'SQL', %3, '%4', %5, "
                       "%6, %7, %8, %9, %10, NULL%11 WHERE %12 > 0;\n")
            .arg(HistoryTable, HistoryColumns, actionExpression(r, op, QString()), r.table,
                 keyExpression(r, row, Dialect::Sqlite), rc.registration, rc.year, rc.campus, before)
            .arg(after, from, changed);
    // The head on one line: upgrade-db names each statement by what comes before its first parenthesis.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3 BEGIN %4END")
        .arg(sqliteTriggerName(r, op, false), QLatin1String(operationWord(op)), r.table, body);
}

// A program's session records through TEMP triggers that hand the written
// row to the session's own function, which builds the changes, takes the
// context and seals the row at once (historysqlite.cpp): the table's number
// among the recorded ones, the operation, then the row's values in the
// table's column order, an update's before and after it.
QString sqliteSessionTrigger(int table, const Recorded &r, Operation op)
{
    QStringList arguments{QString::number(table), QStringLiteral("'%1'").arg(operationLetter(op))};
    const auto values = [&](const QString &row) {
        for (const ColumnDef &c : columnsOf(r))
            arguments << row + '.' + c.name;
    };
    if (op != Operation::Insert)
        values(QStringLiteral("OLD"));
    if (op != Operation::Delete)
        values(QStringLiteral("NEW"));
    return QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3 BEGIN SELECT vellacor_historico_gravar(%4); END")
        .arg(sqliteTriggerName(r, op, true), QLatin1String(operationWord(op)), r.table,
             arguments.join(QStringLiteral(", ")));
}

// ---- PostgreSQL --------------------------------------------------------

// The members of a JSON object, each with a comma before it (the caller
// drops the first): an update's changed columns, of the row before (OLD) or
// after (NEW) it, a value that became empty as null; or an inserted or
// deleted row's columns that have a value. concat() leaves out the others.
// Each column is spelled out, so no row is turned into JSON and back.
QString pgChangedMembers(const Recorded &r, const QString &side)
{
    QStringList members;
    for (const ColumnDef &c : columnsOf(r))
        members << QStringLiteral("CASE WHEN NEW.%1 IS DISTINCT FROM OLD.%1 THEN ',\"%2\":' || "
                                  "coalesce(to_json(%3.%1)::text, 'null') END")
                       .arg(c.name, c.name.toLower(), side);
    return QStringLiteral("concat(%1)").arg(members.join(QStringLiteral(",\n      ")));
}

QString pgRowMembers(const Recorded &r, const QString &row)
{
    QStringList members;
    for (const ColumnDef &c : columnsOf(r))
        members << QStringLiteral("CASE WHEN %1.%2 IS NOT NULL THEN ',\"%3\":' || to_json(%1.%2)::text END")
                       .arg(row, c.name, c.name.toLower());
    return QStringLiteral("concat(%1)").arg(members.join(QStringLiteral(",\n      ")));
}

QString pgRowAssignments(const Recorded &r, Operation op)
{
    const QString row = op == Operation::Delete ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const RowColumns rc = rowColumns(r, row);
    return QStringLiteral("    acao := %1;\n    chave := %2;\n    num := %3;\n    ano := %4;\n    cod := %5;\n")
        .arg(actionExpression(r, op, QStringLiteral("importando")), keyExpression(r, row, Dialect::PostgreSql),
             rc.registration, rc.year, rc.campus);
}

// The seal's text, as historyseal.cpp writes it, in one concat().
QString pgSealText()
{
    const QStringList fields{"novo_id::text", "to_char(momento, 'YYYY-MM-DD HH24:MI:SS')", "usuario", "estacao",
                             "programa", "acao", "tabela", "chave", "num", "ano", "cod::text", "antes", "depois"};
    QStringList parts{QStringLiteral("coalesce(anterior_hash, ''), E'\\n'")};
    for (const QString &f : fields)
        parts << QStringLiteral("CASE WHEN %1 IS NULL THEN '-' ELSE concat(length(%1), ':', %1) END").arg(f);
    return QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(",\n      ")));
}

// Serialises the chain: one writer at a time takes the last row's seal.
constexpr qint64 ChainLock = 0x56454C4C41434F52;  // "VELLACOR"

QString pgFunctionName(const Recorded &r)
{
    return r.table.toLower() + QStringLiteral("_historico");
}

// What the function runs with: the last row of the chain is always read
// through the key's index. A plan made while the history was small (a fresh
// or just vacuumed table) would otherwise read the whole table for every
// write for as long as the session keeps it.
const QString PgFunctionSettings = QStringLiteral("SET enable_seqscan = off");

// What every recording function knows of the writing session, and the
// chain's last row under its lock (pgChainHead).
const QString PgSessionDeclarations = QStringLiteral(
    "  momento timestamp := LOCALTIMESTAMP(0);\n"
    "  importando boolean := coalesce(current_setting('vellacor.acao', true), '') = 'IMPORTACAO';\n"
    "  usuario text := left(coalesce(nullif(current_setting('vellacor.usuario', true), ''), session_user::text), 100);\n"
    "  estacao text := left(coalesce(nullif(current_setting('vellacor.estacao', true), ''), host(inet_client_addr()), 'local'), 100);\n"
    "  programa text := left(coalesce(nullif(current_setting('vellacor.programa', true), ''), "
    "nullif(current_setting('application_name', true), ''), 'SQL'), 60);\n"
    "  anterior_id bigint;\n  anterior_hash text;\n  novo_id bigint;\n  selo text;\n");

QString pgChainHead(const QString &schemaName)
{
    return QStringLiteral("  PERFORM pg_advisory_xact_lock(%1);\n"
                          "  SELECT g.ID, g.HASH INTO anterior_id, anterior_hash FROM %2.%3 g ORDER BY g.ID DESC LIMIT 1;\n")
        .arg(ChainLock)
        .arg(schemaName, HistoryTable);
}

// Seals the row of the session's variables as the next of the chain and stores it.
QString pgSealAndStore(const QString &schemaName, const QString &indent)
{
    return QStringLiteral("%1selo := encode(sha256(convert_to(%2, 'UTF8')), 'hex');\n"
                          "%1INSERT INTO %3.%4 (%5) VALUES (novo_id, momento, usuario, estacao, programa, acao, tabela, "
                          "chave, num, ano, cod, antes, depois, selo);\n")
        .arg(indent, pgSealText(), schemaName, HistoryTable, HistoryColumns);
}

// The row-level function records an update or a delete; inserts are
// recorded once per statement (pgInsertFunctionBody).
//
// Runs as the owner of the tables (SECURITY DEFINER): the desks' account
// needs no right on the history to have its writes recorded. Every table is
// named with its schema, so no table of a session's own takes the rows. The
// seal is worked out in an assignment of its own: inside the INSERT the
// planner would fold it into a new plan for every row.
QString pgFunctionBody(const QString &schemaName, const Recorded &r)
{
    return QStringLiteral(
               "\nDECLARE\n"
               "  antes text;\n  depois text;\n  acao text;\n  chave text;\n  num text;\n  ano text;\n  cod bigint;\n"
               "  tabela text := '%1';\n%2"
               "BEGIN\n"
               "  IF TG_OP = 'UPDATE' THEN\n    antes := %3;\n    IF antes = '' THEN\n      RETURN NULL;\n    END IF;\n"
               "    antes := '{' || substr(antes, 2) || '}';\n    depois := %4;\n    depois := '{' || substr(depois, 2) || '}';\n%5"
               "  ELSE\n    antes := '{' || substr(%6, 2) || '}';\n%7"
               "  END IF;\n%8"
               "  novo_id := coalesce(anterior_id, 0) + 1;\n%9"
               "  RETURN NULL;\n"
               "END\n")
        .arg(r.table, PgSessionDeclarations, pgChangedMembers(r, QStringLiteral("OLD")),
             pgChangedMembers(r, QStringLiteral("NEW")), pgRowAssignments(r, Operation::Update),
             pgRowMembers(r, QStringLiteral("OLD")), pgRowAssignments(r, Operation::Delete), pgChainHead(schemaName))
        .arg(pgSealAndStore(schemaName, QStringLiteral("  ")));
}

// The inserted rows of one statement, in the order they were written: the
// chain is locked and its last row read once, and each row sealed from the
// one before it. An insert of many rows (the import's) costs one trigger
// call, not one per row.
const QString PgInsertedRows = QStringLiteral("inseridas");

QString pgInsertFunctionBody(const QString &schemaName, const Recorded &r)
{
    const RowColumns rc = rowColumns(r, QStringLiteral("n"));
    return QStringLiteral(
               "\nDECLARE\n"
               "  antes text;\n  depois text;\n  chave text;\n  num text;\n  ano text;\n  cod bigint;\n"
               "  tabela text := '%1';\n%2"
               "  acao text := %3;\n"
               "BEGIN\n"
               "  IF NOT EXISTS (SELECT FROM %4) THEN\n    RETURN NULL;\n  END IF;\n%5"
               "  novo_id := coalesce(anterior_id, 0);\n"
               "  FOR depois, chave, num, ano, cod IN\n"
               "    SELECT '{' || substr(%6, 2) || '}', %7, %8, %9, %10 FROM %4 n\n"
               "  LOOP\n"
               "    novo_id := novo_id + 1;\n%11"
               "    anterior_hash := selo;\n"
               "  END LOOP;\n"
               "  RETURN NULL;\n"
               "END\n")
        .arg(r.table, PgSessionDeclarations, actionExpression(r, Operation::Insert, QStringLiteral("importando")),
             PgInsertedRows, pgChainHead(schemaName), pgRowMembers(r, QStringLiteral("n")),
             keyExpression(r, QStringLiteral("n"), Dialect::PostgreSql), rc.registration, rc.year)
        .arg(rc.campus, pgSealAndStore(schemaName, QStringLiteral("    ")));
}

QString pgFunctionOf(const QString &schemaName, const QString &name, const QString &body)
{
    return QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER\n%2\n"
                          "AS $historico$%3$historico$")
        .arg(schemaName + '.' + name, PgFunctionSettings, body);
}

QString pgInsertFunctionName(const Recorded &r)
{
    return r.table.toLower() + QStringLiteral("_historico_inclusao");
}

// pg_trigger.tgtype's bits.
constexpr int PgRowTrigger = 1, PgOnInsert = 4, PgOnDelete = 8, PgOnUpdate = 16;

QString pgTriggerName(const Recorded &r)
{
    return pgFunctionName(r);
}

// ---- The objects and whether the live database has them -----------------

struct Part {
    QString kind;   // "trigger", "function", "view", "index"
    QString name;   // as the catalogue names it
    QString table;  // the table it belongs to (triggers, indexes)
    QString sql;
    QString description;
    QString source{};     // a function's body and settings as the catalogue keeps them;
    QString settings{};   // another body is an older version, replaced by upgrade-db
    int triggerType = -1; // a trigger's pg_trigger.tgtype; another one is an older version
};

const QString ProtectMessage = QStringLiteral("O histórico não pode ser alterado nem apagado.");
const QString IndexName = QStringLiteral("ENEM_HISTORICO_CANDIDATO");

// One row per changed value: each column named in DEPOIS (or, for a
// delete, in ANTES) with its value in both.
QString viewStatement(Dialect d)
{
    const QString columns = QStringLiteral("(ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, CHAVE, NUM_INSCRICAO, "
                                           "ANO, CODUNIDADE, COLUNA, ANTES, DEPOIS, HASH)");
    const QString rowColumns = QStringLiteral("g.ID, g.MOMENTO, g.USUARIO, g.ESTACAO, g.PROGRAMA, g.ACAO, g.TABELA, g.CHAVE, "
                                              "g.NUM_INSCRICAO, g.ANO, g.CODUNIDADE");
    if (d == Dialect::PostgreSql)
        return QStringLiteral("CREATE OR REPLACE VIEW %1 %2 AS SELECT %3, upper(k.c), g.ANTES::json ->> k.c, "
                              "g.DEPOIS::json ->> k.c, g.HASH FROM %4 g "
                              "CROSS JOIN LATERAL json_object_keys(coalesce(g.DEPOIS, g.ANTES)::json) AS k(c)")
            .arg(HistoryView, columns, rowColumns, HistoryTable);
    return QStringLiteral("CREATE VIEW IF NOT EXISTS %1 %2 AS SELECT %3, upper(k.key), json_extract(g.ANTES, '$.' || k.key), "
                          "json_extract(g.DEPOIS, '$.' || k.key), g.HASH FROM %4 g, json_each(coalesce(g.DEPOIS, g.ANTES)) k")
        .arg(HistoryView, columns, rowColumns, HistoryTable);
}

QString pgSchema(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT quote_ident(current_schema())")) || !q.next())
        throw DbError(q.lastError().text());
    return q.value(0).toString();
}

QList<Part> parts(const QSqlDatabase &db, Dialect d)
{
    QList<Part> out;
    const QString index = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (NUM_INSCRICAO, ANO)").arg(IndexName, HistoryTable);
    if (d == Dialect::Sqlite) {
        out.append({"index", IndexName, HistoryTable, index, QStringLiteral("%1: índice %2 ausente").arg(HistoryTable, IndexName)});
        out.append({"view", HistoryView, {}, viewStatement(d), QStringLiteral("%1: visão ausente").arg(HistoryView)});
        for (const Recorded &r : recorded())
            for (const Operation op : {Operation::Insert, Operation::Update, Operation::Delete}) {
                const QString name = sqliteTriggerName(r, op, false);
                out.append({"trigger", name, r.table, sqliteTrigger(r, op), QStringLiteral("%1: gatilho %2 do histórico ausente").arg(r.table, name)});
            }
        // Another program cannot change or remove a sealed row without
        // dropping these first; the programs' own sessions never run them.
        for (const char *op : {"UPDATE", "DELETE"}) {
            const QString name = QStringLiteral("%1_PROTEGE_%2").arg(HistoryTable).arg(QLatin1Char(op[0]));
            out.append({"trigger", name, HistoryTable,
                        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE %2 ON %3%4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                            .arg(name, QLatin1String(op), HistoryTable,
                                 op[0] == 'U' ? QStringLiteral(" WHEN OLD.HASH IS NOT NULL") : QString(), ProtectMessage),
                        QStringLiteral("%1: gatilho %2 ausente").arg(HistoryTable, name)});
        }
    } else if (d == Dialect::PostgreSql) {
        const QString s = pgSchema(db);
        out.append({"index", IndexName.toLower(), HistoryTable, index, QStringLiteral("%1: índice %2 ausente").arg(HistoryTable, IndexName)});
        out.append({"view", HistoryView.toLower(), {}, viewStatement(d), QStringLiteral("%1: visão ausente").arg(HistoryView)});
        const QString settings = PgFunctionSettings.mid(4).remove(QLatin1Char(' '));
        for (const Recorded &r : recorded()) {
            const QString body = pgFunctionBody(s, r), insertBody = pgInsertFunctionBody(s, r);
            const QString fn = pgFunctionName(r), insertFn = pgInsertFunctionName(r);
            out.append({"function", fn, {}, pgFunctionOf(s, fn, body),
                        QStringLiteral("%1: função %2 do histórico ausente ou desatualizada").arg(r.table, fn), body, settings});
            out.append({"function", insertFn, {}, pgFunctionOf(s, insertFn, insertBody),
                        QStringLiteral("%1: função %2 do histórico ausente ou desatualizada").arg(r.table, insertFn),
                        insertBody, settings});
            // Older releases recorded inserts too in the row-level trigger.
            out.append({"trigger", pgTriggerName(r), r.table,
                        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OR DELETE ON %2.%3 FOR EACH ROW EXECUTE FUNCTION %2.%4()")
                            .arg(pgTriggerName(r), s, r.table, fn),
                        QStringLiteral("%1: gatilho do histórico ausente ou desatualizado").arg(r.table), {}, {},
                        PgRowTrigger | PgOnUpdate | PgOnDelete});
            out.append({"trigger", insertFn, r.table,
                        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2.%3 REFERENCING NEW TABLE AS %4 "
                                       "FOR EACH STATEMENT EXECUTE FUNCTION %2.%1()")
                            .arg(insertFn, s, r.table, PgInsertedRows),
                        QStringLiteral("%1: gatilho de inclusões do histórico ausente").arg(r.table), {}, {}, PgOnInsert});
        }
        const QString protect = QStringLiteral("%1.enem_historico_protegido").arg(s);
        out.append({"function", "enem_historico_protegido", {},
                    QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $protege$\n"
                                   "BEGIN\n  RAISE EXCEPTION '%2';\nEND\n$protege$")
                        .arg(protect, ProtectMessage),
                    QStringLiteral("%1: função de proteção ausente").arg(HistoryTable)});
        out.append({"trigger", "enem_historico_protege", HistoryTable,
                    QStringLiteral("CREATE TRIGGER enem_historico_protege BEFORE UPDATE OR DELETE ON %1.%2 FOR EACH ROW "
                                   "EXECUTE FUNCTION %3()")
                        .arg(s, HistoryTable, protect),
                    QStringLiteral("%1: gatilho de proteção ausente").arg(HistoryTable)});
        out.append({"trigger", "enem_historico_protege_truncate", HistoryTable,
                    QStringLiteral("CREATE TRIGGER enem_historico_protege_truncate BEFORE TRUNCATE ON %1.%2 "
                                   "FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                        .arg(s, HistoryTable, protect),
                    QStringLiteral("%1: gatilho de proteção ausente").arg(HistoryTable)});
    }
    return out;
}

// `asWritten`: a function must also have the body and settings written
// here, a trigger its events.
bool exists(const QSqlDatabase &db, Dialect d, const Part &p, bool asWritten = true)
{
    QSqlQuery q(db);
    if (d == Dialect::Sqlite) {
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"));
        q.addBindValue(p.kind);
        q.addBindValue(p.name);
    } else if (p.kind == "trigger") {
        q.prepare(QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                 "WHERE t.tgname = ? AND c.relname = ? AND c.relnamespace = current_schema()::regnamespace "
                                 "AND (? OR t.tgtype = ?)"));
        q.addBindValue(p.name);
        q.addBindValue(p.table.toLower());
        q.addBindValue(!asWritten || p.triggerType < 0);
        q.addBindValue(p.triggerType);
    } else if (p.kind == "function") {
        q.prepare(QStringLiteral("SELECT 1 FROM pg_proc WHERE proname = ? AND pronamespace = current_schema()::regnamespace "
                                 "AND (? OR (prosrc = ? AND coalesce(array_to_string(proconfig, ','), '') = ?))"));
        q.addBindValue(p.name);
        q.addBindValue(!asWritten || p.source.isEmpty());
        q.addBindValue(p.source);
        q.addBindValue(p.settings);
    } else if (p.kind == "view") {
        q.prepare(QStringLiteral("SELECT 1 FROM pg_views WHERE viewname = ? AND schemaname = current_schema()"));
        q.addBindValue(p.name);
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = ? AND schemaname = current_schema()"));
        q.addBindValue(p.name);
    }
    if (!q.exec())
        throw DbError(q.lastError().text());
    return q.next();
}

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    return db.tables().contains(table, Qt::CaseInsensitive);
}

} // namespace

const QStringList &recordedTables()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Recorded &r : recorded())
            n << r.table;
        return n;
    }();
    return names;
}

QStringList installStatements(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const Part &p : parts(db, dialect))
        out << p.sql;
    return out;
}

// A part whose table is missing is missing too (the table's statement comes first).
QStringList missingStatements(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const Part &p : parts(db, dialect)) {
        if (!p.table.isEmpty() && !hasTable(db, p.table)) {
            out << p.sql;
        } else if (!exists(db, dialect, p)) {
            // A trigger of an older release makes way for the present one.
            if (p.kind == "trigger" && dialect == Dialect::PostgreSql && exists(db, dialect, p, false))
                out << QStringLiteral("DROP TRIGGER %1 ON %2").arg(p.name, p.table);
            out << p.sql;
        }
    }
    return out;
}

QStringList missingParts(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const Part &p : parts(db, dialect))
        if (!exists(db, dialect, p))
            out << p.description;
    return out;
}

QStringList dropStatements(const QSqlDatabase &db, Dialect dialect)
{
    for (const Part &p : parts(db, dialect))
        if (p.kind == "view" && exists(db, dialect, p))
            return {QStringLiteral("DROP VIEW %1").arg(HistoryView)};
    return {};
}

// The triggers went with their tables.
QStringList dropAfterTablesStatements(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const Part &p : parts(db, dialect))
        if (p.kind == "function" && exists(db, dialect, p, false))
            out << QStringLiteral("DROP FUNCTION %1()").arg(p.name);
    return out;
}

namespace detail {

const QList<ColumnDef> &RecordedTable::columns() const
{
    return schema::table(table)->columns;
}

const QList<RecordedTable> &recorded()
{
    static const QList<RecordedTable> all{
        {"ENEM_CERTIFICADO", {"NUM_INSCRICAO", "ANO", "CODUNIDADE"}, true, false, Kind::Certificate},
        {"DOLM_UNIDADES", {"CODUNIDADE"}, false, true, Kind::Other},
        {"ENEM_AREAS_CONHECIMENTO", {}, false, false, Kind::Other},
        {"ENEM_OBSERVACOES", {"ANO"}, false, false, Kind::Other},
        {"ENEM_USUARIOS", {"NUMMATRIC"}, false, false, Kind::Other},
        {"ENEM_EMISSOES", {"CODIGO"}, true, false, Kind::PrintRegister},
    };
    return all;
}

QStringList sqliteSessionTriggers(const QStringList &presentTables)
{
    QStringList out;
    for (qsizetype i = 0; i < recorded().size(); ++i)
        if (presentTables.contains(recorded()[i].table, Qt::CaseInsensitive))
            for (const Operation op : {Operation::Insert, Operation::Update, Operation::Delete})
                out << sqliteSessionTrigger(int(i), recorded()[i], op);
    return out;
}

} // namespace detail

} // namespace vellacor::history
