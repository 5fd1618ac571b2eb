#include "searchindex.h"

#include "connection.h"
#include "dberror.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace vellacor::searchindex {
namespace {

// The letters whose accents the key drops, each above the letter it becomes.
// The indexes hold keys made with exactly this table: changing it means
// building them again.
const QString accented = QStringLiteral(u"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöùúûüýÿ");
const QString plain = QStringLiteral(u"AAAAAACEEEEIIIINOOOOOUUUUYaaaaaaceeeeiiiinooooouuuuyy");

const QString nameTable = QStringLiteral("ENEM_CERTIFICADO_BUSCA");
const QString nameIndex = QStringLiteral("ENEM_CERT_BUSCA_NOME");
const QString trigramExtension = QStringLiteral("pg_trgm");

// The key of a column in SQL, on every engine but SQLite.
QString keyExpression(Dialect dialect, const QString &column)
{
    Q_ASSERT(dialect != Dialect::Sqlite);
    return QStringLiteral("UPPER(TRANSLATE(%1, '%2', '%3'))").arg(column, accented, plain);
}

// SQLite has no TRANSLATE, and its UPPER changes only the letters A to Z:
// the key is a REPLACE for each accented letter. Its parser overflows at
// some 25 calls nested in one another (in a trigger), so the replacements
// are made in steps of a few, each a select of K from the one before: the
// first step of `source`, and the key, of the last K, makes the last step
// (and UPPER) in the select that uses it. `carried` are more columns of
// the first step's select (with `from`, its FROM clause), kept by each.
struct SqliteKey {
    QString inner;  // SELECT ... AS K, the carried columns
    QString outer;  // the key, of K
};
SqliteKey sqliteKey(const QString &source, const QStringList &carried = {}, const QString &fromClause = {})
{
    constexpr qsizetype step = 18;
    const auto replaced = [](QString text, qsizetype from) {
        for (qsizetype i = from; i < std::min(from + step, accented.size()); ++i)
            text = QStringLiteral("REPLACE(%1, '%2', '%3')").arg(text, accented.at(i), plain.at(i));
        return text;
    };
    const QString k = QStringLiteral("K");
    QStringList names;  // the carried columns by the names they are selected as
    for (const QString &column : carried)
        names << column.section(QStringLiteral(" AS "), -1);
    const QString more = carried.isEmpty() ? QString() : QStringLiteral(", ") + carried.join(QStringLiteral(", "));
    const QString kept = names.isEmpty() ? QString() : QStringLiteral(", ") + names.join(QStringLiteral(", "));
    QString inner = QStringLiteral("SELECT %1 AS K%2%3").arg(replaced(source, 0), more, fromClause.isEmpty() ? QString() : u' ' + fromClause);
    qsizetype at = step;
    for (; at + step < accented.size(); at += step)
        inner = QStringLiteral("SELECT %1 AS K%2 FROM (%3)").arg(replaced(k, at), kept, inner);
    return {inner, QStringLiteral("UPPER(%1)").arg(replaced(k, at))};
}

// An index behind an ordering of the search tab: its columns, then the
// rest of the unique key, as the search orders its rows.
struct OrderingIndex {
    const char *name;
    const char *columns;
};
const OrderingIndex orderingIndexes[] = {
    {"ENEM_CERT_ORDEM_NOME", "NOME_INTERESSADO, NUM_INSCRICAO, ANO, CODUNIDADE"},
    {"ENEM_CERT_ORDEM_CPF", "CPF, NUM_INSCRICAO, ANO, CODUNIDADE"},
    {"ENEM_CERT_ORDEM_DATA_REG", "DATA_REG, NUM_INSCRICAO, ANO, CODUNIDADE"},
    {"ENEM_CERT_ORDEM_LIVRO", "NR_LIVRO, NR_FOLHA, NUM_INSCRICAO, ANO, CODUNIDADE"},
};

// The SQLite triggers that keep the full-text table: a certificate row's
// entry has the row's rowid; an update of the name replaces it.
struct NameTrigger {
    const char *name;
    const char *event;
    bool removes;  // the old row's entry goes
    bool adds;     // the new row's entry comes
};
const NameTrigger nameTriggers[] = {
    {"ENEM_CERTIFICADO_BUSCA_I", "AFTER INSERT", false, true},
    {"ENEM_CERTIFICADO_BUSCA_U", "AFTER UPDATE OF NOME_INTERESSADO", true, true},
    {"ENEM_CERTIFICADO_BUSCA_D", "AFTER DELETE", true, false},
};

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QString &value)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DbError(failedStatementText(q, db.connectionName()));
    q.addBindValue(value);
    if (!q.exec())
        throw DbError(failedStatementText(q, db.connectionName()));
    return q;
}

bool answers(const QSqlDatabase &db, const QString &sql, const QString &value)
{
    QSqlQuery q = run(db, sql, value);
    const bool found = q.next();
    if (q.lastError().isValid())
        throw DbError(errorText(q));
    return found;
}

// Whether the database has the index, table or trigger of that name.
bool hasObject(const QSqlDatabase &db, Dialect dialect, const QString &name)
{
    switch (dialect) {
    case Dialect::Sqlite:
        return answers(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"), name);
    case Dialect::PostgreSql:
        return answers(db, QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = ? AND schemaname = current_schema()"),
                       name.toLower());
    case Dialect::Oracle:
        return answers(db, QStringLiteral("SELECT 1 FROM USER_INDEXES WHERE INDEX_NAME = ?"), name.toUpper());
    }
    return false;
}

bool trigramInstalled(const QSqlDatabase &db)
{
    return answers(db, QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = ?"), trigramExtension);
}

bool trigramOffered(const QSqlDatabase &db)
{
    return answers(db, QStringLiteral("SELECT 1 FROM pg_available_extensions WHERE name = ?"), trigramExtension);
}

// The full-text table of the names and its triggers, made again from the
// table's rows (any earlier part of them is dropped first).
QStringList sqliteNameTable()
{
    QStringList out;
    for (const NameTrigger &t : nameTriggers)
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t.name));
    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameTable);
    out << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(CHAVE, NOME_INTERESSADO UNINDEXED, tokenize='trigram')")
               .arg(nameTable);
    const SqliteKey rowKey = sqliteKey(QStringLiteral("NOME_INTERESSADO"), {QStringLiteral("rowid AS R"), QStringLiteral("NOME_INTERESSADO AS N")},
                                       QStringLiteral("FROM ENEM_CERTIFICADO"));
    out << QStringLiteral("INSERT INTO %1 (rowid, CHAVE, NOME_INTERESSADO) SELECT R, %2, N FROM (%3)")
               .arg(nameTable, rowKey.outer, rowKey.inner);
    const SqliteKey newKey = sqliteKey(QStringLiteral("NEW.NOME_INTERESSADO"));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE rowid = OLD.rowid; ").arg(nameTable);
    const QString add = QStringLiteral("INSERT INTO %1 (rowid, CHAVE, NOME_INTERESSADO) "
                                       "SELECT NEW.rowid, %2, NEW.NOME_INTERESSADO FROM (%3); ")
                            .arg(nameTable, newKey.outer, newKey.inner);
    for (const NameTrigger &t : nameTriggers)
        out << QStringLiteral("CREATE TRIGGER %1 %2 ON ENEM_CERTIFICADO BEGIN %3%4END")
                   .arg(QLatin1String(t.name), QLatin1String(t.event), t.removes ? remove : QString(),
                        t.adds ? add : QString());
    return out;
}

bool sqliteNameTableWhole(const QSqlDatabase &db)
{
    if (!hasObject(db, Dialect::Sqlite, nameTable))
        return false;
    for (const NameTrigger &t : nameTriggers)
        if (!hasObject(db, Dialect::Sqlite, QLatin1String(t.name)))
            return false;
    return true;
}

QString likeEscaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

QString nameKey(const QString &text)
{
    QString key = text.normalized(QString::NormalizationForm_C);
    for (QChar &c : key) {
        const qsizetype at = accented.indexOf(c);
        if (at >= 0)
            c = plain.at(at);
    }
    return key.toUpper();
}

NameCondition nameContains(Dialect dialect, const QString &typed, const QString &holder, const QString &rowidColumn)
{
    const QString key = nameKey(typed);
    const bool wildcards = key.contains(u'%') || key.contains(u'_');
    const auto pattern = [](const QString &text) { return u'%' + text + u'%'; };
    switch (dialect) {
    case Dialect::Sqlite: {
        // The full-text table answers a LIKE without ESCAPE from its index;
        // one with ESCAPE, needed only for a typed wildcard, reads it whole.
        const QString like = wildcards ? QStringLiteral("CHAVE LIKE :%1 ESCAPE '\\'") : QStringLiteral("CHAVE LIKE :%1");
        const QString found = rowidColumn.isEmpty() ? QStringLiteral("NOME_INTERESSADO IN (SELECT NOME_INTERESSADO")
                                                    : rowidColumn + QStringLiteral(" IN (SELECT rowid");
        return {QStringLiteral("%1 FROM %2 WHERE %3)").arg(found, nameTable, like.arg(holder)),
                pattern(wildcards ? likeEscaped(key) : key)};
    }
    case Dialect::PostgreSql:  // the backslash is LIKE's own escape there
        return {QStringLiteral("%1 LIKE :%2").arg(keyExpression(dialect, QStringLiteral("NOME_INTERESSADO")), holder),
                pattern(likeEscaped(key))};
    case Dialect::Oracle:
        break;
    }
    return {QStringLiteral("%1 LIKE :%2 ESCAPE '\\'").arg(keyExpression(dialect, QStringLiteral("NOME_INTERESSADO")), holder),
            pattern(likeEscaped(key))};
}

QStringList missingStatements(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const OrderingIndex &index : orderingIndexes)
        if (!hasObject(db, dialect, QLatin1String(index.name)))
            out << QStringLiteral("CREATE INDEX %1 ON ENEM_CERTIFICADO (%2)")
                       .arg(QLatin1String(index.name), QLatin1String(index.columns));
    switch (dialect) {
    case Dialect::Sqlite:
        if (!sqliteNameTableWhole(db))
            out << sqliteNameTable();
        break;
    case Dialect::PostgreSql:
        if (hasObject(db, dialect, nameIndex))
            break;
        if (!trigramInstalled(db)) {
            if (!trigramOffered(db))
                break;  // unavailableNote() says so
            out << QStringLiteral("CREATE EXTENSION IF NOT EXISTS %1").arg(trigramExtension);
        }
        out << QStringLiteral("CREATE INDEX %1 ON ENEM_CERTIFICADO USING gin ((%2) gin_trgm_ops)")
                   .arg(nameIndex, keyExpression(dialect, QStringLiteral("NOME_INTERESSADO")));
        break;
    case Dialect::Oracle:
        break;
    }
    return out;
}

QStringList missingParts(const QSqlDatabase &db, Dialect dialect)
{
    QStringList out;
    for (const OrderingIndex &index : orderingIndexes)
        if (!hasObject(db, dialect, QLatin1String(index.name)))
            out << QStringLiteral("ENEM_CERTIFICADO: índice %1 ausente").arg(QLatin1String(index.name));
    const bool nameIndexMissing = dialect == Dialect::Sqlite ? !sqliteNameTableWhole(db)
                                  : dialect == Dialect::PostgreSql
                                      ? !hasObject(db, dialect, nameIndex) && (trigramInstalled(db) || trigramOffered(db))
                                      : false;
    if (nameIndexMissing)
        out << QStringLiteral("ENEM_CERTIFICADO: índice da pesquisa por nome ausente");
    return out;
}

QString unavailableNote(const QSqlDatabase &db, Dialect dialect)
{
    if (dialect != Dialect::PostgreSql || trigramInstalled(db) || trigramOffered(db))
        return {};
    return QStringLiteral("O servidor não oferece a extensão pg_trgm (pacote postgresql-contrib): a pesquisa por "
                          "nome funciona, mas lê a tabela inteira a cada pesquisa.");
}

QStringList dropStatements(Dialect dialect)
{
    if (dialect != Dialect::Sqlite)
        return {};
    return {QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameTable)};
}

} // namespace vellacor::searchindex
