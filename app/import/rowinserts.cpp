/*
 * Inserts several rows with one multi-row statement, calling SQLite or libpq directly on the
 * session that a Qt connection already holds. The constructor takes the raw engine handles once,
 * and insert sends the rows down the path of the engine found. Both paths build their SQL with one
 * routine, keep one prepared statement per number of rows for reuse, and return how many rows went
 * in. A row that conflicts with a stored one is skipped, not reported as an error, so callers must
 * compare that count with the number passed. Engine failures are thrown as DbError.
 */
#include "rowinserts.h"

#include "connection.h"
#include "dberror.h"
#include "deadline.h"
#include "enginehandles.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QAtomicInt>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>

#include <memory>
#include <vector>

namespace vellacor {

namespace {

// PostgreSQL's type of a timestamp with its zone, as Qt's driver writes a date.
constexpr Oid timestampWithZone = 1184;

// Names of prepared statements no other run of this process takes.
QAtomicInt statementCounter;

// As Qt's SQLite driver binds each kind of value.
int bindSqlite(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::Double: return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int64(statement, position, value.toLongLong());
    default: {
        // The file is UTF-8: text bound so is stored without SQLite's own conversion.
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is destroyed
        // on return, before the statement is stepped.
        return sqlite3_bind_text(statement, position, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// A value as Qt's PostgreSQL driver writes it (a date in UTC, with its zone).
QByteArray postgresText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale::c().toString(value.toDateTime().toUTC(), u"yyyy-MM-ddThh:mm:ss.zzz").toLatin1() + 'Z';
    return value.toString().toUtf8();
}

} // namespace

RowInserts::RowInserts(const QString &connectionName, const QString &table, const QStringList &columns,
                       const QList<bool> &timestamps)
    : m_connection(connectionName), m_table(table), m_columns(columns), m_timestamps(timestamps)
{
    // The false keeps Qt from opening the connection here. The handles belong to the session open
    // now, so a reopened session needs a new object.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    m_sqlite = sqliteHandle(db);
    m_postgres = postgresHandle(db);
}

RowInserts::~RowInserts()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    // The session outlives the run: its statements go with the run.
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A different handle means the session was reopened: the statements ended with the old one,
    // and m_postgres must no longer be used.
    if (m_prepared.isEmpty() || postgresHandle(db) != m_postgres)
        return;
    PGconn *pg = settledPostgresHandle(db);
    // In a failed transaction PostgreSQL refuses every command until the rollback, so DEALLOCATE
    // could not work there.
    if (!pg || PQstatus(pg) != CONNECTION_OK || PQtransactionStatus(pg) == PQTRANS_INERROR)
        return;
    for (const QByteArray &name : std::as_const(m_prepared))
        PQclear(PQexec(pg, "DEALLOCATE " + name));
}

// The rows must not be empty, since a values list without rows is a syntax error, and each must
// hold one value per column in column order.
int RowInserts::insert(const QList<const QVariantList *> &rows)
{
    return m_sqlite ? insertSqlite(rows) : insertPostgres(rows);
}

// Numbering runs on across rows: 2 rows of 3 columns give ($1,$2,$3),($4,$5,$6). Rows times
// columns must stay within the engine's parameter limit, 65535 for PostgreSQL.
QByteArray RowInserts::statementText(int rows, bool numbered) const
{
    QStringList values;
    int parameter = 0;
    for (int r = 0; r < rows; ++r) {
        QStringList marks;
        for (qsizetype c = 0; c < m_columns.size(); ++c)
            marks << (numbered ? QStringLiteral("$%1").arg(++parameter) : QStringLiteral("?"));
        values << QLatin1Char('(') + marks.join(u',') + QLatin1Char(')');
    }
    return QStringLiteral("insert into %1 (%2) values %3 on conflict do nothing")
        .arg(m_table, m_columns.join(QStringLiteral(", ")), values.join(u','))
        .toUtf8();
}

int RowInserts::insertSqlite(const QList<const QVariantList *> &rows)
{
    sqlite3_stmt *statement = m_statements.value(int(rows.size()));
    if (!statement) {
        const QByteArray sql = statementText(int(rows.size()), false);
        if (sqlite3_prepare_v3(m_sqlite, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
        m_statements.insert(int(rows.size()), statement);
    }
    int position = 1;
    for (const QVariantList *row : rows)
        for (const QVariant &value : *row)
            if (bindSqlite(statement, position++, value) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    const int stepped = sqlite3_step(statement);
    // Reset comes before the result is checked, so a failed statement is not left active and can
    // be bound again. It reports the step's error anew, so sqlite3_errmsg still describes it.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (stepped != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    return sqlite3_changes(m_sqlite);
}

QByteArray RowInserts::postgresStatement(int rows)
{
    // Prepared statements survive a rollback in PostgreSQL, so a name kept here stays usable after
    // a group is undone.
    if (const auto known = m_prepared.constFind(rows); known != m_prepared.cend())
        return *known;
    const QByteArray name = "vellacor_import_" + QByteArray::number(statementCounter.fetchAndAddRelaxed(1) + 1);
    std::vector<Oid> types;
    for (int r = 0; r < rows; ++r)
        for (const bool timestamp : std::as_const(m_timestamps))
            types.push_back(timestamp ? timestampWithZone : 0);
    const std::unique_ptr<PGresult, decltype(&PQclear)> prepared(
        PQprepare(m_postgres, name.constData(), statementText(rows, true).constData(), int(types.size()), types.data()),
        &PQclear);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        throw DbError(failedSaveText(plainMessage(QString::fromUtf8(PQerrorMessage(m_postgres))), m_connection));
    m_prepared.insert(rows, name);
    return name;
}

int RowInserts::insertPostgres(const QList<const QVariantList *> &rows)
{
    // Whatever Qt's driver left unread of its last statement is read first.
    settledPostgresHandle(QSqlDatabase::database(m_connection, false));
    const QByteArray name = postgresStatement(int(rows.size()));
    QList<QByteArray> texts;
    std::vector<const char *> values;
    for (const QVariantList *row : rows) {
        for (const QVariant &value : *row) {
            if (value.isNull()) {
                values.push_back(nullptr);
                continue;
            }
            texts << postgresText(value);
            // The pointer stays valid when texts grows: the list moves its QByteArray objects, not
            // the character buffers they own.
            values.push_back(texts.last().constData());
        }
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(nullptr, &PQclear);
    bool expired = false;
    {
        const ServerDeadline deadline(m_connection);
        result.reset(PQexecPrepared(m_postgres, name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0));
        // Read while the deadline still exists; the flag is needed after the block to choose the
        // error text.
        expired = deadline.expired();
    }
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
        const QString reason = expired ? ServerDeadline::message(m_connection)
                                       : plainMessage(QString::fromUtf8(PQerrorMessage(m_postgres)));
        throw DbError(failedSaveText(reason, m_connection));
    }
    // PQcmdTuples gives the count as text, such as "256", and skipped rows are not in it.
    return QByteArray(PQcmdTuples(result.get())).toInt();
}

} // namespace vellacor
