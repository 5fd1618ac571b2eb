#include "searchindex.h"

#include "connection.h"
#include "dberror.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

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

// An index behind an ordering of the search tab: its columns, then the
// rest of the unique key, as the search orders its rows. The name (the
// first ordering, and the SQLite name search's way to the rows) and the
// registry book have one; the unique key serves the registration number.
// CPF and registry date have none: each index is written at every insert of
// the import, and those two orderings are rarely asked for, so a search in
// them sorts its rows.
struct OrderingIndex {
    const char *name;
    const char *columns;
};
const OrderingIndex orderingIndexes[] = {
    {"ENEM_CERT_ORDEM_NOME", "NOME_INTERESSADO, NUM_INSCRICAO, ANO, CODUNIDADE"},
    {"ENEM_CERT_ORDEM_LIVRO", "NR_LIVRO, NR_FOLHA, NUM_INSCRICAO, ANO, CODUNIDADE"},
};

// On SQLite the full-text table holds a key for each certificate row, under
// the row's rowid. The full-text engine writes its index out at the end of
// every statement that changes it, and SQLite itself can take no accents
// off (a key made of REPLACEs costs many times the insert): so the triggers
// only queue the rowids of the rows written (ENEM_CERTIFICADO_BUSCA_FILA,
// in plain SQL, so any program may write the table), and the programs bring
// the queued rows into the full-text table a batch at a time (catchUp), with
// the key made by nameKey itself through the SQL function VELLACOR_CHAVE.
// The search reads the full-text table's rows that are not queued, and the
// queued rows with their keys made there and then.
const QString nameQueue = QStringLiteral("ENEM_CERTIFICADO_BUSCA_FILA");
const QString keyFunction = QStringLiteral("VELLACOR_CHAVE");

struct NameTrigger {
    const char *name;
    const char *event;  // on ENEM_CERTIFICADO
    const char *row;    // the rowid queued
};
const NameTrigger nameTriggers[] = {
    {"ENEM_CERTIFICADO_BUSCA_I", "AFTER INSERT", "NEW.rowid"},
    // A name written again unchanged (a re-import) needs nothing.
    {"ENEM_CERTIFICADO_BUSCA_U",
     "AFTER UPDATE OF NOME_INTERESSADO ON ENEM_CERTIFICADO WHEN OLD.NOME_INTERESSADO IS NOT NEW.NOME_INTERESSADO",
     "NEW.rowid"},
    {"ENEM_CERTIFICADO_BUSCA_D", "AFTER DELETE", "OLD.rowid"},
};

// The same triggers as a session's own (TEMP), for a program's session that
// runs with the database's triggers off (the history's does, to record its
// writes through triggers of its own). Where both run, the second queues
// nothing new.
QStringList sqliteSessionTriggers()
{
    QStringList out;
    for (const NameTrigger &t : nameTriggers) {
        QString event = QLatin1String(t.event);
        event = event.contains(QStringLiteral(" ON ")) ? event.replace(QStringLiteral(" ON "), QStringLiteral(" ON main."))
                                                      : event + QStringLiteral(" ON main.ENEM_CERTIFICADO");
        out << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS VELLACOR_%1 %2 BEGIN "
                              "INSERT OR IGNORE INTO %3 (LINHA) VALUES (%4); END")
                   .arg(QLatin1String(t.name), event, nameQueue, QLatin1String(t.row));
    }
    return out;
}

// The queued certificate rows as Q (CROSS JOIN keeps the queue the outer
// loop, whatever the planner guesses of its size: each queued row is looked
// up by its rowid).
QString queuedRows()
{
    return QStringLiteral("%1 F CROSS JOIN ENEM_CERTIFICADO Q ON Q.rowid = F.LINHA").arg(nameQueue);
}

void keyOfValue(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray key = nameKey(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

sqlite3 *sqliteHandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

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

// The full-text table of the names, its queue and the triggers, made again
// from the table's rows (any earlier part of them is dropped first).
QStringList sqliteNameTable()
{
    QStringList out;
    for (const NameTrigger &t : nameTriggers)
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(t.name));
    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameTable);
    out << QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameQueue);
    out << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(CHAVE, NOME_INTERESSADO UNINDEXED, tokenize='trigram')")
               .arg(nameTable);
    out << QStringLiteral("CREATE TABLE %1 (LINHA INTEGER PRIMARY KEY)").arg(nameQueue);
    out << QStringLiteral("INSERT INTO %1 (rowid, CHAVE, NOME_INTERESSADO) SELECT rowid, %2(NOME_INTERESSADO), "
                          "NOME_INTERESSADO FROM ENEM_CERTIFICADO")
               .arg(nameTable, keyFunction);
    for (const NameTrigger &t : nameTriggers) {
        const QString event = QLatin1String(t.event);
        out << QStringLiteral("CREATE TRIGGER %1 %2 BEGIN INSERT OR IGNORE INTO %3 (LINHA) VALUES (%4); END")
                   .arg(QLatin1String(t.name),
                        event.contains(QStringLiteral(" ON ")) ? event : event + QStringLiteral(" ON ENEM_CERTIFICADO"),
                        nameQueue, QLatin1String(t.row));
    }
    return out + sqliteSessionTriggers();  // the creating session's writes too
}

// Whether the full-text table, its queue and the triggers are all there, and
// every certificate row is in the one or the other: a row written by a
// session that queued nothing (a desk left open while upgrade-db created the
// queue, with the database's triggers off for it) makes them incomplete.
bool sqliteNameTableWhole(const QSqlDatabase &db)
{
    QStringList parts{nameTable, nameQueue};
    for (const NameTrigger &t : nameTriggers)
        parts << QLatin1String(t.name);
    for (const QString &part : parts)
        if (!hasObject(db, Dialect::Sqlite, part))
            return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM ENEM_CERTIFICADO) = "
                               "(SELECT COUNT(*) FROM %1 WHERE rowid NOT IN (SELECT LINHA FROM %2)) + "
                               "(SELECT COUNT(*) FROM %3)")
                    .arg(nameTable, nameQueue, queuedRows()))
        || !q.next())
        throw DbError(failedStatementText(q, db.connectionName()));
    return q.value(0).toBool();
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

// A regular expression that finds the key in a stored name: each letter a
// class of itself and the letters whose key it is, in both cases; anything
// else as itself.
QString accentsAsideRegex(const QString &key)
{
    QString out;
    for (const QChar c : key) {
        QString variants;
        for (qsizetype i = 0; i < plain.size(); ++i)
            if (plain.at(i).toUpper() == c)
                variants += accented.at(i);
        if (!variants.isEmpty())
            out += u'[' + QString(c) + c.toLower() + variants + u']';
        else if (c.isLetterOrNumber() || c == u' ')
            out += c;
        else
            out += u'\\' + QString(c);  // a character of the expression's own, taken as itself
    }
    return out;
}

// Runs one statement of the catch-up; false when it fails.
bool runs(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    return q.exec(sql);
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
        const QString like = wildcards ? QStringLiteral("LIKE :%1 ESCAPE '\\'").arg(holder) : QStringLiteral("LIKE :%1").arg(holder);
        const bool byRowid = !rowidColumn.isEmpty();
        return {QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE CHAVE %4 AND rowid NOT IN (SELECT LINHA FROM %5) "
                               "UNION ALL SELECT Q.%2 FROM %6 WHERE %7(Q.NOME_INTERESSADO) %4)")
                    .arg(byRowid ? rowidColumn : QStringLiteral("NOME_INTERESSADO"),
                         byRowid ? QStringLiteral("rowid") : QStringLiteral("NOME_INTERESSADO"), nameTable, like, nameQueue,
                         queuedRows(), keyFunction),
                pattern(wildcards ? likeEscaped(key) : key)};
    }
    case Dialect::PostgreSql:
        // A text shorter than a trigram gives the index nothing to look
        // up, and making every row's key costs more than reading the
        // table: the names are then matched as they are stored, each
        // letter standing for its accented forms in either case.
        if (key.size() < 3)
            return {QStringLiteral("NOME_INTERESSADO ~* :%1").arg(holder), accentsAsideRegex(key)};
        return {QStringLiteral("%1 LIKE :%2").arg(keyExpression(dialect, QStringLiteral("NOME_INTERESSADO")), holder),
                pattern(likeEscaped(key))};  // the backslash is LIKE's own escape there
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
        out << QStringLiteral("ENEM_CERTIFICADO: índice da pesquisa por nome ausente ou incompleto");
    return out;
}

QString unavailableNote(const QSqlDatabase &db, Dialect dialect)
{
    if (dialect != Dialect::PostgreSql || trigramInstalled(db) || trigramOffered(db))
        return {};
    return QStringLiteral("O servidor não oferece a extensão pg_trgm (pacote postgresql-contrib): a pesquisa por "
                          "nome funciona, mas lê a tabela inteira a cada pesquisa.");
}

void prepareSession(QSqlDatabase &db)
{
    sqlite3 *sqlite = sqliteHandleOf(db);
    if (!sqlite)
        return;
    if (sqlite3_create_function_v2(sqlite, keyFunction.toLatin1().constData(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &keyOfValue, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite)));
    // A reader writes nothing to queue; a database without the index has no queue.
    if (sqlite3_db_readonly(sqlite, "main") != 0 || !hasObject(db, Dialect::Sqlite, nameQueue))
        return;
    for (const QString &sql : sqliteSessionTriggers()) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(errorText(q));
    }
}

int catchUp(const QString &connectionName, int atLeast)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    sqlite3 *sqlite = sqliteHandleOf(db);
    if (!sqlite || !db.isOpen())
        return 0;
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(nameQueue)) || !count.next())
        return 0;  // a database without the index
    const int queued = count.value(0).toInt();
    count.finish();
    if (queued == 0 || queued < atLeast)
        return 0;
    // Inside the caller's transaction the rows go with its commit; on their
    // own they wait briefly for another program's write, else they wait
    // for the next time (the search finds them all the same).
    const bool own = sqlite3_get_autocommit(sqlite) != 0;
    QSqlQuery wait(db);
    const int waited = wait.exec(QStringLiteral("PRAGMA busy_timeout")) && wait.next() ? wait.value(0).toInt() : 0;
    wait.finish();
    if (own) {
        sqlite3_busy_timeout(sqlite, 200);
        if (!runs(db, QStringLiteral("BEGIN IMMEDIATE"))) {
            sqlite3_busy_timeout(sqlite, waited);
            return 0;
        }
    }
    const bool done = runs(db, QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT LINHA FROM %2)").arg(nameTable, nameQueue))
                      && runs(db, QStringLiteral("INSERT INTO %1 (rowid, CHAVE, NOME_INTERESSADO) SELECT Q.rowid, "
                                                 "%2(Q.NOME_INTERESSADO), Q.NOME_INTERESSADO FROM %3")
                                      .arg(nameTable, keyFunction, queuedRows()))
                      && runs(db, QStringLiteral("DELETE FROM %1").arg(nameQueue));
    if (own) {
        if (!done || !runs(db, QStringLiteral("COMMIT")))
            runs(db, QStringLiteral("ROLLBACK"));
        sqlite3_busy_timeout(sqlite, waited);
    }
    return done ? queued : 0;
}

QStringList dropStatements(Dialect dialect)
{
    if (dialect != Dialect::Sqlite)
        return {};
    return {QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameTable), QStringLiteral("DROP TABLE IF EXISTS %1").arg(nameQueue)};
}

} // namespace vellacor::searchindex
