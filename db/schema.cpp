/*
 * Builds one in-memory description of the database tables and derives everything else from it: the
 * DDL for Oracle, PostgreSQL and SQLite, name lookups, and a comparison with a live database.
 * Creation turns each TableDef into a statement through columnType and keyClause. Checking goes
 * the other way: liveColumns reads the engine's catalogue into a common form, and differences
 * compares that with the description position by position. The history and search index modules
 * add their own statements and findings around those of the tables. Failures surface as DbError,
 * so an empty result can be taken as an answer.
 */
#include "schema.h"

#include "connection.h"
#include "dberror.h"
#include "history.h"
#include "searchindex.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vellacor {

// Ignores case, because engines report names in different cases. The pointer refers to an element
// of this TableDef's own list, so it dangles once that list changes or the TableDef is destroyed.
const ColumnDef *TableDef::column(const QString &wanted) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace schema {
namespace {

ColumnDef text(const char *name, int width) { return {QString::fromLatin1(name), ColumnKind::Text, width}; }
// Produces a blank-padded column, so values shorter than the width come back with trailing spaces
// on engines that pad.
ColumnDef fixed(const char *name, int width) { return {QString::fromLatin1(name), ColumnKind::FixedText, width}; }
ColumnDef number(const char *name) { return {QString::fromLatin1(name), ColumnKind::Number, 0}; }
// Of these helpers, this one alone can set notNull; columns made by the others keep the default
// false.
ColumnDef integer(const char *name, bool notNull = false) { return {QString::fromLatin1(name), ColumnKind::Integer, 0, notNull}; }
ColumnDef date(const char *name) { return {QString::fromLatin1(name), ColumnKind::Date, 0}; }
ColumnDef longText(const char *name) { return {QString::fromLatin1(name), ColumnKind::LongText, 0}; }

// The order of the columns matters as well as their names: differences compares by position, so a
// column placed in the middle here shifts every later comparison against a database that has it at
// the end. Names must be in upper case, since live names are upper-cased before an exact
// comparison.
QList<TableDef> buildTables()
{
    QList<TableDef> t;

    // The last two braces are the primary key, empty here, and the list of unique keys. The inner
    // braces make one key of three columns, not three keys. The ordering indexes in
    // searchindex.cpp end with the same three columns, so a change to this key concerns them too.
    t.append({"ENEM_CERTIFICADO",
              {text("NUM_INSCRICAO", 20), text("DOCUMENTO", 20), text("NOME_INTERESSADO", 100),
               number("NOTA_1"), number("NOTA_2"), number("NOTA_3"), number("NOTA_4"), number("NOTA_5"),
               text("CPF", 14), text("ORGAOEMISSOR", 15), text("CIDADENASC", 100), text("ESTADONASC", 2),
               date("DT_NASC"), text("REGISTROS", 4000), integer("CODUNIDADE"), text("NOME_MAE", 100),
               text("ENDERECO", 100), text("END_NUMERO", 10), text("END_COMPLEMENTO", 100),
               text("END_BAIRRO", 100), text("END_CIDADE", 100), text("END_CIDADE_UF", 2), text("END_CEP", 8),
               text("SITUACAO_CONCLUSAO", 100), text("IN_TP_ENSINO", 100), text("NOME_ENTIDADE", 200),
               text("ANO", 4), text("NOME_PAI", 100), fixed("SEXO", 9), date("DT_CONCLUSAO_ENS_MEDIO"),
               text("NR_LIVRO", 7), text("NR_FOLHA", 7), text("NR_PASTA", 7), date("DATA_REG"),
               integer("ANO_1"), integer("ANO_2"), integer("ANO_3"), integer("ANO_4"), integer("ANO_5")},
              {},
              {{"NUM_INSCRICAO", "ANO", "CODUNIDADE"}}});

    t.append({"DOLM_UNIDADES",
              {integer("CODUNIDADE", true), text("NOME", 100), text("SIGLA", 30), text("NOMEUNIDADE", 40),
               text("IMPLANTACAO", 150), text("ENDERECO", 40), text("COMPLEMENTO", 30), text("BAIRRO", 20),
               text("CIDADE", 30), text("ESTADO", 2), text("CEP", 9), text("TELEFONE", 15), text("FAX", 15),
               text("URL", 40), text("NOMEMINISTERIO", 60), text("NOMESECRETARIA", 60),
               text("NOME_DIRETOR_GERAL", 80), text("PORTARIA_DIRETOR_GERAL", 50), text("CARGO_DIRECAO", 50),
               text("NOME_COORDENADOR_REG_ACAD", 80), text("PORTARIA_COORDENADOR_REG_ACAD", 50)},
              {"CODUNIDADE"},
              {}});

    // With neither a primary nor a unique key, the database itself does not limit this table to
    // one row.
    t.append({"ENEM_AREAS_CONHECIMENTO",
              {text("DES_AREA_1", 130), text("DES_AREA_2", 130), text("DES_AREA_3", 130),
               text("DES_AREA_4", 130), text("DES_AREA_5", 130), text("REGISTROS", 1000),
               text("OBSERVACOES", 1000), text("NOME_REITOR", 80), text("PORTARIA_REITOR", 80),
               text("SEXO_REITOR", 9), text("NOME_REITOR_EXERCICIO", 80), text("PORTARIA_REITOR_EXERCICIO", 50),
               text("SEXO_REITOR_EXERCICIO", 9)},
              {},
              {}});

    t.append({"ENEM_OBSERVACOES", {text("ANO", 4), text("OBSERVACOES", 4000)}, {}, {{"ANO"}}});

    t.append({"ENEM_USUARIOS",
              {integer("NUMMATRIC", true), text("NOME", 100), text("SITUACAO", 1), text("PERFIL", 10),
               integer("CODUNIDADE")},
              {"NUMMATRIC"},
              {}});

    t.append({"GER_APLICACOES",
              {integer("CODAPLICACAO", true), text("EXECUTAVEL", 100), date("DATA_ATUALIZACAO"),
               text("TIME_ATUALIZACAO", 5)},
              {"CODAPLICACAO"},
              {}});

    // CODAPLICACAO is required but is no key here, unlike in GER_APLICACOES, so one application
    // can have many rows.
    t.append({"GER_ATUALIZACOES",
              {integer("CODAPLICACAO", true), date("DATA_ATUALIZACAO"), text("TIME_ATUALIZACAO", 5),
               text("TEXTO_ATUALIZACAO", 4000)},
              {},
              {}});

    // The register of printed documents, keyed by the verification code.
    t.append({"ENEM_EMISSOES",
              {text("CODIGO", 16), text("NUM_INSCRICAO", 20), text("ANO", 4), integer("CODUNIDADE"),
               text("DOCUMENTO", 60), text("VIA", 30), text("DATA_EMISSAO", 300), text("NOME_IMPRESSO", 100),
               date("MOMENTO"), integer("NUMMATRIC"), text("ESTACAO", 100), date("CANCELADO_EM"),
               text("MOTIVO_CANCELAMENTO", 400)},
              {"CODIGO"},
              {}});

    // The history of the tables above: one row per written row, the changed
    // columns' values before and after it in ANTES and DEPOIS (history.h).
    t.append({"ENEM_HISTORICO_GRAVACOES",
              {integer("ID", true), date("MOMENTO"), text("USUARIO", 100), text("ESTACAO", 100), text("PROGRAMA", 60),
               text("ACAO", 30), text("TABELA", 30), text("CHAVE", 200), text("NUM_INSCRICAO", 20), text("ANO", 4),
               integer("CODUNIDADE"), longText("ANTES"), longText("DEPOIS"), text("HASH", 64)},
              {"ID"},
              {}});
    return t;
}

// Names the constraint after the table, the kind and a counter, for example ENEM_CERTIFICADO_UK1.
// The table name is cut to 20 characters, so ENEM_HISTORICO_GRAVACOES gives
// ENEM_HISTORICO_GRAVA_PK1, 24 characters, within the 30 that older Oracle releases allow. Two
// tables that share their first 20 characters would therefore get the same constraint names.
QString keyClause(const QString &kind, const QString &table, int n, const QStringList &cols)
{
    return QStringLiteral("CONSTRAINT %1_%2%3 %4 (%5)")
        .arg(table.left(20), kind == "PRIMARY KEY" ? "PK" : "UK")
        .arg(n)
        .arg(kind, cols.join(", "));
}

} // namespace

const QList<TableDef> &tables()
{
    // Built at the first call and kept until the program ends, so pointers handed out by table()
    // and by column() on these entries stay valid throughout.
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef *table(const QString &name)
{
    for (const TableDef &t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Gives the type as written in CREATE TABLE. On SQLite, expectedLiveType also derives the expected
// type from this text, so a change here alters what differences accepts there.
QString columnType(const ColumnDef &c, Dialect d)
{
    switch (c.kind) {
    case ColumnKind::Text:
        // CHAR makes Oracle count the width in characters rather than bytes, so accented letters
        // that take several bytes do not use up more of it. A width of 20 gives VARCHAR2(20 CHAR)
        // here and VARCHAR(20) on the other engines.
        return d == Dialect::Oracle ? QStringLiteral("VARCHAR2(%1 CHAR)").arg(c.width)
                                    : QStringLiteral("VARCHAR(%1)").arg(c.width);
    case ColumnKind::FixedText:
        return d == Dialect::Oracle ? QStringLiteral("CHAR(%1 CHAR)").arg(c.width)
                                    : QStringLiteral("CHAR(%1)").arg(c.width);
    case ColumnKind::Number:
        return d == Dialect::Oracle ? QStringLiteral("NUMBER") : QStringLiteral("DOUBLE PRECISION");
    case ColumnKind::Integer:
        switch (d) {
        case Dialect::Oracle: return QStringLiteral("NUMBER(18)");
        case Dialect::PostgreSql: return QStringLiteral("BIGINT");
        // Must stay exactly INTEGER: SQLite makes a single-column primary key an alias of the
        // rowid only for that type name, as for ID or NUMMATRIC.
        case Dialect::Sqlite: return QStringLiteral("INTEGER");
        }
        break;
    case ColumnKind::Date:
        // Oracle's DATE already holds the time of day to the second; the other engines are given
        // TIMESTAMP for that.
        return d == Dialect::Oracle ? QStringLiteral("DATE") : QStringLiteral("TIMESTAMP");
    case ColumnKind::LongText:
        return d == Dialect::Oracle ? QStringLiteral("CLOB") : QStringLiteral("TEXT");
    }
    return {};
}

// Lists the columns first and the constraints after them. ENEM_OBSERVACOES on PostgreSQL becomes
// ANO VARCHAR(4), OBSERVACOES VARCHAR(4000), CONSTRAINT ENEM_OBSERVACOES_UK1 UNIQUE (ANO). There
// is no closing semicolon, and an existing table of the same name makes the statement fail.
QString createStatement(const TableDef &t, Dialect d)
{
    QStringList parts;
    for (const ColumnDef &c : t.columns)
        parts << QStringLiteral("%1 %2%3").arg(c.name, columnType(c, d), c.notNull ? " NOT NULL" : "");
    if (!t.primaryKey.isEmpty())
        parts << keyClause("PRIMARY KEY", t.name, 1, t.primaryKey);
    // Numbers the unique keys from 1 within the table, so their constraint names stay distinct;
    // reordering the keys renames them.
    int n = 1;
    for (const QStringList &uk : t.uniqueKeys)
        parts << keyClause("UNIQUE", t.name, n++, uk);
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(t.name, parts.join(",\n  "));
}

QStringList createStatements(Dialect d)
{
    QStringList out;
    for (const TableDef &t : tables())
        out << createStatement(t, d);
    return out;
}

namespace {

struct LiveColumn {
    QString type;  // normalised type name
    // Stays 0 for a type that has no length.
    int width = 0;
};

// Gives the type name as the engine's catalogue spells it, without a width, which often differs
// from the name used in the DDL: VARCHAR(20) is reported by PostgreSQL as character varying.
QString expectedLiveType(const ColumnDef &c, Dialect d)
{
    if (d == Dialect::PostgreSql) {
        switch (c.kind) {
        case ColumnKind::Text: return "character varying";
        case ColumnKind::FixedText: return "character";
        case ColumnKind::Number: return "double precision";
        case ColumnKind::Integer: return "bigint";
        case ColumnKind::Date: return "timestamp without time zone";
        case ColumnKind::LongText: return "text";
        }
    }
    if (d == Dialect::Oracle) {
        switch (c.kind) {
        case ColumnKind::Text: return "VARCHAR2";
        case ColumnKind::FixedText: return "CHAR";
        // Both kinds are NUMBER in Oracle's catalogue, so the comparison cannot tell a Number
        // column from an Integer one there.
        case ColumnKind::Number:
        case ColumnKind::Integer: return "NUMBER";
        case ColumnKind::Date: return "DATE";
        case ColumnKind::LongText: return "CLOB";
        }
    }
    // SQLite keeps the declared type text, so the DDL type cut at its parenthesis is what to
    // expect: VARCHAR(20) becomes VARCHAR.
    return columnType(c, d).section('(', 0, 0).toUpper();
}

// Runs a prepared catalogue query; a query that fails is an error, never an
// empty answer (which would read as a missing table).
void run(QSqlQuery &q, const QSqlDatabase &db)
{
    if (!q.exec())
        throw DbError(failedStatementText(q, db.connectionName()));
}

// After the rows of a catalogue query: one cut short is an error, never a
// table with fewer columns.
void requireComplete(const QSqlQuery &q, const QSqlDatabase &db)
{
    // next() returns false both after the last row and on an error, so the error state is what
    // tells the two apart.
    if (q.lastError().isValid())
        throw DbError(failedStatementText(q, db.connectionName()));
}

// Returns the columns in table order with upper-case names, and an empty list when the table does
// not exist. Callers rely on that empty list as the sign of a missing table.
QList<std::pair<QString, LiveColumn>> liveColumns(const QSqlDatabase &db, Dialect d, const QString &table)
{
    QList<std::pair<QString, LiveColumn>> out;
    QSqlQuery q(db);
    if (d == Dialect::Sqlite) {
        q.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(:t) ORDER BY cid"));
        q.bindValue(":t", table);
        run(q, db);
        while (q.next()) {
            const QString full = q.value(1).toString().toUpper();
            LiveColumn lc;
            lc.type = full.section('(', 0, 0).trimmed();
            // The width is the number between the parentheses: VARCHAR(100) gives type VARCHAR and
            // width 100, while DOUBLE PRECISION keeps width 0.
            if (full.contains('('))
                lc.width = full.section('(', 1).section(')', 0, 0).toInt();
            out.append({q.value(0).toString().toUpper(), lc});
        }
        requireComplete(q, db);
    } else if (d == Dialect::PostgreSql) {
        q.prepare(QStringLiteral("SELECT column_name, data_type, character_maximum_length "
                                 "FROM information_schema.columns WHERE table_name = :t "
                                 "AND table_schema = current_schema() ORDER BY ordinal_position"));
        // PostgreSQL folds unquoted names to lower case, and the DDL does not quote them. A column
        // without a maximum length yields null, which toInt turns into 0.
        q.bindValue(":t", table.toLower());
        run(q, db);
        while (q.next())
            out.append({q.value(0).toString().toUpper(), {q.value(1).toString(), q.value(2).toInt()}});
        requireComplete(q, db);
    } else {
        // CHAR_LENGTH counts characters, matching the CHAR widths in the DDL; DATA_LENGTH would
        // count bytes.
        q.prepare(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHAR_LENGTH FROM USER_TAB_COLUMNS "
                                 "WHERE TABLE_NAME = :t ORDER BY COLUMN_ID"));
        q.bindValue(":t", table.toUpper());
        run(q, db);
        while (q.next())
            out.append({q.value(0).toString().toUpper(), {q.value(1).toString(), q.value(2).toInt()}});
        requireComplete(q, db);
    }
    return out;
}

void execute(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(failedStatementText(q, db.connectionName()) + "\n" + sql);
}

} // namespace

// Meant for a database without these tables, since the first one already there makes it throw. No
// transaction is opened here, so undoing the statements run before a failure is up to the caller.
// On SQLite the search statements call VELLACOR_CHAVE, so searchindex::prepareSession must have
// run on this connection.
void createTables(QSqlDatabase db, Dialect dialect)
{
    // The whole list is put together before the first statement runs, so
    // history::installStatements is called while the tables are still to be created.
    for (const QString &sql : createStatements(dialect) + history::installStatements(db, dialect))
        execute(db, sql);
    // Asked for only now, because the indexes are made on ENEM_CERTIFICADO, and on SQLite the name
    // table is filled from it.
    for (const QString &sql : searchindex::missingStatements(db, dialect))
        execute(db, sql);
    // The connection that created the history records its own writes from now on.
    history::attachSession(db.connectionName());
}

void dropTables(QSqlDatabase db)
{
    const Dialect dialect = Connection::dialectOf(db);
    for (const QString &sql : history::dropStatements(db, dialect))
        execute(db, sql);
    const QStringList existing = db.tables();
    // Only tables of the description are dropped, and others in the database stay. Ignoring case
    // matters on PostgreSQL, which lists the names in lower case.
    for (const TableDef &t : tables())
        if (existing.contains(t.name, Qt::CaseInsensitive))
            execute(db, QStringLiteral("DROP TABLE %1").arg(t.name));
    for (const QString &sql : history::dropAfterTablesStatements(db, dialect))
        execute(db, sql);
    // Indexes and triggers on ENEM_CERTIFICADO went with the table; what remains is SQLite's
    // separate name table and its queue, and for other engines this list is empty.
    for (const QString &sql : searchindex::dropStatements(dialect))
        execute(db, sql);
}

// Only reads the catalogue and returns the statements; the caller runs them, in the order given,
// since the later ones may depend on tables created by the earlier ones. A table that exists with
// different columns adds no statement here; differences reports it.
QStringList missingTableStatements(const QSqlDatabase &db, Dialect d)
{
    QStringList out;
    for (const TableDef &t : tables())
        if (liveColumns(db, d, t.name).isEmpty())
            out << createStatement(t, d);
    return out + history::missingStatements(db, d) + searchindex::missingStatements(db, d);
}

// Compares the column count, then name, type and text width at each position; keys and NOT NULL
// are not compared in this loop. The messages are in Portuguese.
QStringList differences(const QSqlDatabase &db, Dialect d)
{
    QStringList diffs;
    for (const TableDef &t : tables()) {
        const auto live = liveColumns(db, d, t.name);
        if (live.isEmpty()) {
            diffs << QStringLiteral("%1: tabela ausente").arg(t.name);
            continue;
        }
        if (live.size() != t.columns.size())
            diffs << QStringLiteral("%1: %2 colunas, esperadas %3").arg(t.name).arg(live.size()).arg(t.columns.size());
        // Stops at the shorter list, as the count message already covers the rest. If
        // GER_APLICACOES lacks EXECUTAVEL, the count reads 3 against 4, and position 2 reports
        // DATA_ATUALIZACAO where EXECUTAVEL was expected, so one missing column can cause several
        // messages.
        for (int i = 0; i < std::min<qsizetype>(live.size(), t.columns.size()); ++i) {
            const ColumnDef &c = t.columns[i];
            const auto &[name, lc] = live[i];
            if (name != c.name)
                diffs << QStringLiteral("%1: coluna %2 é %3, esperada %4").arg(t.name).arg(i + 1).arg(name, c.name);
            const QString want = expectedLiveType(c, d);
            if (lc.type.compare(want, Qt::CaseInsensitive) != 0)
                diffs << QStringLiteral("%1.%2: tipo %3, esperado %4").arg(t.name, c.name, lc.type, want);
            // Widths are checked for the two sized text kinds alone; other kinds are declared with
            // width 0, while the catalogue may still report a number for them, such as the 18 in
            // NUMBER(18).
            const bool sized = c.kind == ColumnKind::Text || c.kind == ColumnKind::FixedText;
            if (sized && lc.width != c.width)
                diffs << QStringLiteral("%1.%2: largura %3, esperada %4").arg(t.name, c.name).arg(lc.width).arg(c.width);
        }
    }
    return diffs + history::missingParts(db, d) + searchindex::missingParts(db, d);
}

} // namespace schema
} // namespace vellacor
