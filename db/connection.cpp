#include "connection.h"

#include "dberror.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace vellacor {

namespace {

QAtomicInt connectionCounter;

// Statements on the shared server stop after a minute, as every window expects.
constexpr int statementTimeoutMs = 60000;
// SQLite waits this long for a lock held by another program on the same file.
constexpr int sqliteBusyTimeoutMs = 15000;

// libpq waits at least two seconds, whatever it is asked.
int connectTimeoutOf(const DatabaseSettings &s)
{
    return s.driver == DatabaseDriver::PostgreSql ? std::max(2, s.connectTimeoutSeconds) : s.connectTimeoutSeconds;
}

// A server that accepted the connection and never answered reads as such,
// not as the driver's terse "timeout expired".
QString openFailure(const DatabaseSettings &s, const QSqlDatabase &db, qint64 waitedMs)
{
    const int timeout = connectTimeoutOf(s);
    if (s.driver == DatabaseDriver::Sqlite || waitedMs < timeout * 1000LL)
        return db.lastError().text();
    const QString server = s.port > 0 ? QStringLiteral("%1:%2").arg(s.host).arg(s.port) : s.host;
    return QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos.\nErro: %3")
        .arg(server)
        .arg(timeout)
        .arg(db.lastError().text());
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text());
}

void configureSqlite(QSqlDatabase &db)
{
    // WAL lets the desk, a second desk and the launcher share the file; FULL
    // keeps every commit on disk once it returns.
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "PRAGMA foreign_keys=ON");
}

} // namespace

QString Connection::qtDriverName(DatabaseDriver driver)
{
    switch (driver) {
    case DatabaseDriver::Sqlite: return "QSQLITE";
    case DatabaseDriver::PostgreSql: return "QPSQL";
    case DatabaseDriver::Oracle:
        return QSqlDatabase::isDriverAvailable("QOCI") ? "QOCI" : "QODBC";
    }
    return {};
}

Dialect Connection::dialectOf(const QSqlDatabase &db)
{
    const QString driver = db.driverName();
    if (driver == "QSQLITE")
        return Dialect::Sqlite;
    if (driver == "QPSQL")
        return Dialect::PostgreSql;
    return Dialect::Oracle;
}

Dialect dialectOf(const QString &connectionName)
{
    return Connection::dialectOf(QSqlDatabase::database(connectionName, false));
}

Connection::Connection(const DatabaseSettings &s, const QString &purpose)
    : m_settings(s)
{
    m_name = QStringLiteral("%1#%2").arg(purpose).arg(connectionCounter.fetchAndAddRelaxed(1) + 1);
    const QString driver = qtDriverName(s.driver);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DbError(QStringLiteral("O driver de banco de dados %1 não está instalado.").arg(driver));

    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    m_dialect = dialectOf(db);
    db.setDatabaseName(s.name);
    if (!s.host.isEmpty())
        db.setHostName(s.host);
    if (s.port > 0)
        db.setPort(s.port);
    if (!s.user.isEmpty())
        db.setUserName(s.user);
    if (!s.password.isEmpty())
        db.setPassword(s.password);

    switch (m_dialect) {
    case Dialect::Sqlite:
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(sqliteBusyTimeoutMs)
                                 .arg(s.readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        break;
    case Dialect::PostgreSql:
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutOf(s)));
        break;
    case Dialect::Oracle:
        break;
    }

    try {
        QElapsedTimer waited;
        waited.start();
        if (!db.open())
            throw DbError(openFailure(s, db, waited.elapsed()));
        switch (m_dialect) {
        case Dialect::Sqlite:
            if (!s.readOnly)  // a reader leaves the file's journal mode as the writers set it
                configureSqlite(db);
            break;
        case Dialect::PostgreSql:
            exec(db, QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs));
            exec(db, "SET datestyle = 'ISO, DMY'");
            if (s.readOnly)
                exec(db, "SET default_transaction_read_only = on");
            break;
        case Dialect::Oracle:
            exec(db, "ALTER SESSION SET NLS_DATE_LANGUAGE = 'BRAZILIAN PORTUGUESE'");
            break;
        }
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace vellacor
