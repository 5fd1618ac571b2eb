#include "connection.h"

#include "dberror.h"
#include "deadline.h"
#include "enginehandles.h"
#include "history.h"
#include "searchindex.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>

namespace vellacor {

namespace {

QAtomicInt connectionCounter;

// SQLite waits this long for a lock held by another program on the same file.
constexpr int sqliteBusyTimeoutMs = 15000;

// The PostgreSQL driver writes a warning to standard error for each prepared
// statement it cannot free on a session that is gone; the loss itself is
// reported once, by the data layer, so these lines are only noise.
QtMessageHandler nextMessageHandler = nullptr;

void withoutDriverNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement: ")))
        return;
    nextMessageHandler(type, context, message);
}

void silenceDriverNoise()
{
    static std::once_flag once;
    std::call_once(once, [] { nextMessageHandler = qInstallMessageHandler(withoutDriverNoise); });
}

// The client's own wait for a server's answer: the statement timeout, after
// which a working server answers with its cancellation, and the connection
// timeout on top.
int serverDeadlineOf(const DatabaseSettings &s)
{
    return s.driver == Dialect::Sqlite ? 0 : (s.statementTimeoutSeconds + s.connectTimeoutSeconds) * 1000;
}

QString serverOf(const DatabaseSettings &s)
{
    return s.port > 0 ? QStringLiteral("%1:%2").arg(s.host).arg(s.port) : s.host;
}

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
    const QString driverText = plainMessage(db.lastError().text());
    if (s.driver == Dialect::Sqlite || waitedMs < timeout * 1000LL)
        return driverText;
    return QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos.\nErro: %3")
        .arg(serverOf(s))
        .arg(timeout)
        .arg(driverText);
}

// libpq's options for a server that stops answering in the middle of a
// session: keepalive probes while the connection waits (idle for half the
// timeout, then three probes a sixth of it apart), and tcp_user_timeout for
// what was sent and never acknowledged; either way a host or link that is
// gone is noticed within the timeout.
QString postgresOptions(const DatabaseSettings &s)
{
    const int timeout = s.connectTimeoutSeconds;
    QStringList options{QStringLiteral("connect_timeout=%1").arg(connectTimeoutOf(s)),
                        QStringLiteral("keepalives=1"),
                        QStringLiteral("keepalives_idle=%1").arg(std::max(1, timeout / 2)),
                        QStringLiteral("keepalives_interval=%1").arg(std::max(1, timeout / 6)),
                        QStringLiteral("keepalives_count=3"),
                        QStringLiteral("tcp_user_timeout=%1").arg(timeout * 1000)};
    if (!s.sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + s.sslMode;
    return options.join(u';');
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    bool done = false;
    {
        const ServerDeadline deadline(db.connectionName());
        done = q.exec(sql);
    }
    if (!done)
        throw DbError(errorText(q));
}

// Per open connection: how often it was reopened, how its session is set up
// and how long the client waits for its server.
struct SessionRecord {
    int generation = 0;
    bool readOnly = false;
    int statementTimeoutMs = 0;
    int deadlineMs = 0;
    QString server;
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
    sqlite3 *sqlite = sqliteHandle(db);
    if (!sqlite)
        return;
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
void configureSession(QSqlDatabase &db, Dialect dialect, const SessionRecord &session)
{
    switch (dialect) {
    case Dialect::Sqlite:
        registerUnicodeUpper(db);
        searchindex::prepareSession(db);
        if (!session.readOnly)  // a reader leaves the file's journal mode as the writers set it
            configureSqlite(db);
        break;
    case Dialect::PostgreSql:
        exec(db, QStringLiteral("SET statement_timeout = %1").arg(session.statementTimeoutMs));
        exec(db, "SET datestyle = 'ISO, DMY'");
        if (session.readOnly)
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
bool sessionAlive(QSqlDatabase &db, Dialect dialect, const QString &connectionName)
{
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    bool answered = false;
    {
        const ServerDeadline deadline(connectionName);
        answered = probe.exec(dialect == Dialect::Oracle ? QStringLiteral("SELECT 1 FROM DUAL") : QStringLiteral("SELECT 1"));
    }
    if (answered)
        return true;
    return probe.lastError().nativeErrorCode() == QLatin1String("25P02");  // in_failed_sql_transaction
}

// Closes a connection whose socket deadlines may still name (see ServerDeadline).
void closeConnection(QSqlDatabase &db)
{
    ServerDeadline::forgetSocket(connectionSocket(db));
    db.close();
}

} // namespace

// Driver texts come with tabs, carriage returns and blank lines (libpq
// indents the lines after its first): each line is trimmed and blank ones
// left out, so no message moves a terminal's cursor or hides what came before.
QString plainMessage(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        for (QChar &c : line)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        line = line.simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(u'\n');
}

QString errorText(const QSqlQuery &query)
{
    const QString own = plainMessage(query.lastError().text());
    if (!own.isEmpty())
        return own;
    const QString connection = query.driver() ? plainMessage(query.driver()->lastError().text()) : QString();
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
    const QString own = plainMessage(QSqlDatabase::database(connectionName, false).lastError().text());
    reopenIfLost(connectionName);
    return own.isEmpty() ? notOpenMessage() : own;
}

// A save is never repeated on its own: when the connection was lost on the
// way, whether the server stored it is unknown, so the user is told and the
// next action runs on the reopened connection.
QString failedSaveText(const QSqlQuery &query, const QString &connectionName)
{
    return failedSaveText(errorText(query), connectionName);
}

QString failedSaveText(const QString &reason, const QString &connectionName)
{
    QString message = reason;
    if (reopenIfLost(connectionName))
        message += QStringLiteral("\nA conexão com o banco de dados foi perdida e refeita; confira se a gravação "
                                  "foi feita antes de gravar de novo.");
    return message;
}

QString cutReadText(const QString &reason, const QString &connectionName)
{
    QString message = QStringLiteral("A leitura do banco de dados foi interrompida antes do fim.\nErro: ") + reason;
    if (reopenIfLost(connectionName))
        message += QStringLiteral("\nA conexão com o banco de dados foi perdida e refeita; repita a operação.");
    return message;
}

int serverDeadlineMs(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    const auto it = sessions.constFind(connectionName);
    return it == sessions.constEnd() ? 0 : it->deadlineMs;
}

QString serverAddress(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    return sessions.value(connectionName).server;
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
    if (dialect == Dialect::Sqlite || sessionAlive(db, dialect, connectionName))
        return false;
    SessionRecord session;
    {
        QMutexLocker lock(&sessionsLock);
        SessionRecord &record = sessions[connectionName];
        ++record.generation;
        session = record;
    }
    closeConnection(db);
    // When the server is still away the connection stays closed, and the
    // next statement tries again.
    if (db.open()) {
        try {
            configureSession(db, dialect, session);
            if (!session.readOnly)
                history::attachSession(connectionName);
        } catch (const DbError &) {
            closeConnection(db);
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
        db.setConnectOptions(postgresOptions(s));
        break;
    case Dialect::Oracle:
        break;
    }

    SessionRecord session;
    session.readOnly = s.readOnly;
    session.statementTimeoutMs = s.statementTimeoutSeconds * 1000;
    session.deadlineMs = serverDeadlineOf(s);
    session.server = serverOf(s);
    {
        // Known before the session is set up, so its first statements have their deadline.
        QMutexLocker lock(&sessionsLock);
        sessions.insert(m_name, session);
    }
    silenceDriverNoise();
    try {
        QElapsedTimer waited;
        waited.start();
        if (!db.open())
            throw DbError(openFailure(s, db, waited.elapsed()));
        configureSession(db, m_dialect, session);
        if (!s.readOnly)
            history::attachSession(m_name);  // the context the history records with this connection's writes
    } catch (...) {
        {
            QMutexLocker lock(&sessionsLock);
            sessions.remove(m_name);
        }
        closeConnection(db);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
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
        closeConnection(db);
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace vellacor
