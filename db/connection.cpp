#include "connection.h"

#include "dberror.h"
#include "history.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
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
    return s.driver == Dialect::PostgreSql ? std::max(2, s.connectTimeoutSeconds) : s.connectTimeoutSeconds;
}

// A server that accepted the connection and never answered reads as such,
// not as the driver's terse "timeout expired".
QString openFailure(const DatabaseSettings &s, const QSqlDatabase &db, qint64 waitedMs)
{
    const int timeout = connectTimeoutOf(s);
    if (s.driver == Dialect::Sqlite || waitedMs < timeout * 1000LL)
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

// Per open connection: how often it was reopened, and whether it only reads.
struct SessionRecord {
    int generation = 0;
    bool readOnly = false;
};
QMutex sessionsLock;
QHash<QString, SessionRecord> sessions;

// UPPER as PostgreSQL has it: every letter folded, accented ones too
// (SQLite's own folds only A to Z), so a name search finds the same rows on
// both engines.
void unicodeUpper(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray upper = QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

void registerUnicodeUpper(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    if (sqlite3_create_function_v2(sqlite, "upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                          nullptr, &unicodeUpper, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(sqlite)));
}

void configureSqlite(QSqlDatabase &db)
{
    // WAL lets the desk, a second desk and the launcher share the file; FULL
    // keeps every commit on disk once it returns.
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "PRAGMA foreign_keys=ON");
}

// The session settings every connection gets when it opens.
void configureSession(QSqlDatabase &db, Dialect dialect, bool readOnly)
{
    switch (dialect) {
    case Dialect::Sqlite:
        registerUnicodeUpper(db);
        if (!readOnly)  // a reader leaves the file's journal mode as the writers set it
            configureSqlite(db);
        break;
    case Dialect::PostgreSql:
        exec(db, QStringLiteral("SET statement_timeout = %1").arg(statementTimeoutMs));
        exec(db, "SET datestyle = 'ISO, DMY'");
        if (readOnly)
            exec(db, "SET default_transaction_read_only = on");
        break;
    case Dialect::Oracle:
        exec(db, "ALTER SESSION SET NLS_DATE_LANGUAGE = 'BRAZILIAN PORTUGUESE'");
        break;
    }
}

// What a statement on a connection that is not open gets.
QString notOpenMessage()
{
    return QStringLiteral("A conexão com o banco de dados não está aberta.");
}

// A failed statement on a live connection leaves it answering a trivial one,
// except inside a failed transaction, which still holds a live session.
bool sessionAlive(QSqlDatabase &db, Dialect dialect)
{
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    if (probe.exec(dialect == Dialect::Oracle ? QStringLiteral("SELECT 1 FROM DUAL") : QStringLiteral("SELECT 1")))
        return true;
    return probe.lastError().nativeErrorCode() == QLatin1String("25P02");  // in_failed_sql_transaction
}

} // namespace

QString errorText(const QSqlQuery &query)
{
    const QString own = query.lastError().text().trimmed();
    if (!own.isEmpty())
        return own;
    const QString connection = query.driver() ? query.driver()->lastError().text().trimmed() : QString();
    if (!connection.isEmpty())
        return connection;
    return notOpenMessage();
}

QString failedStatementText(const QSqlQuery &query, const QString &connectionName)
{
    const QString message = errorText(query);
    reopenIfLost(connectionName);
    return message;
}

QString failedTransactionText(const QString &connectionName)
{
    const QString own = QSqlDatabase::database(connectionName, false).lastError().text().trimmed();
    reopenIfLost(connectionName);
    return own.isEmpty() ? notOpenMessage() : own;
}

// A save is never repeated on its own: when the connection was lost on the
// way, whether the server stored it is unknown, so the user is told and the
// next action runs on the reopened connection.
QString failedSaveText(const QSqlQuery &query, const QString &connectionName)
{
    QString message = errorText(query);
    if (reopenIfLost(connectionName))
        message += QStringLiteral("\rA conexão com o banco de dados foi perdida e refeita; confira se a gravação "
                                  "foi feita antes de gravar de novo.");
    return message;
}

int connectionGeneration(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    return sessions.value(connectionName).generation;
}

bool reopenIfLost(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid())
        return false;
    const Dialect dialect = Connection::dialectOf(db);
    if (dialect == Dialect::Sqlite || sessionAlive(db, dialect))
        return false;
    bool readOnly = false;
    {
        QMutexLocker lock(&sessionsLock);
        SessionRecord &record = sessions[connectionName];
        ++record.generation;
        readOnly = record.readOnly;
    }
    db.close();
    // When the server is still away the connection stays closed, and the
    // next statement tries again.
    if (db.open()) {
        try {
            configureSession(db, dialect, readOnly);
            if (!readOnly)
                history::attachSession(connectionName);
        } catch (const DbError &) {
            db.close();
        }
    }
    return true;
}

QString Connection::qtDriverName(Dialect driver)
{
    switch (driver) {
    case Dialect::Sqlite: return "QSQLITE";
    case Dialect::PostgreSql: return "QPSQL";
    case Dialect::Oracle:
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
        // A reader may name the file by URI, to open it immutable.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                                 .arg(sqliteBusyTimeoutMs)
                                 .arg(s.readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI") : QString()));
        break;
    case Dialect::PostgreSql:
        db.setConnectOptions(QStringLiteral("connect_timeout=%1%2")
                                 .arg(connectTimeoutOf(s))
                                 .arg(s.sslMode.isEmpty() ? QString() : QStringLiteral(";sslmode=") + s.sslMode));
        break;
    case Dialect::Oracle:
        break;
    }

    try {
        QElapsedTimer waited;
        waited.start();
        if (!db.open())
            throw DbError(openFailure(s, db, waited.elapsed()));
        configureSession(db, m_dialect, s.readOnly);
        if (!s.readOnly)
            history::attachSession(m_name);  // the context the history records with this connection's writes
    } catch (...) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
    QMutexLocker lock(&sessionsLock);
    sessions.insert(m_name, {0, s.readOnly});
}

Connection::~Connection()
{
    {
        QMutexLocker lock(&sessionsLock);
        sessions.remove(m_name);
    }
    history::detachSession(m_name);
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
