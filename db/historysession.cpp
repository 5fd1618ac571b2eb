// The context a program hands the history's triggers on each of its
// writing connections: on PostgreSQL session settings the triggers read; on
// SQLite functions of the session's own, called by TEMP triggers that record
// in place of the database's triggers (a trigger of the database cannot read
// anything of one session).

#include "history.h"
#include "historyschema.h"
#include "historysqlite.h"

#include "connection.h"
#include "dberror.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <memory>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace vellacor::history {
namespace {

// Cut to the widths of the history's columns.
constexpr int UserWidth = 100, WorkstationWidth = 100, ProgramWidth = 60;

using detail::SessionContext;

QByteArray cut(const QString &text, int width)
{
    return text.left(width).toUtf8();
}

QMutex sessionsLock;
QHash<QString, std::shared_ptr<SessionContext>> sessions;

// The account the program runs under, until a staff member logs in.
QString systemUser()
{
    for (const char *variable : {"USERNAME", "USER", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(variable); !user.isEmpty())
            return user;
#ifdef Q_OS_UNIX
    if (const passwd *account = getpwuid(getuid()))
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return {};
}

std::shared_ptr<SessionContext> contextOf(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    std::shared_ptr<SessionContext> &context = sessions[connectionName];
    if (!context) {
        context = std::make_shared<SessionContext>();
        context->user = cut(systemUser(), UserWidth);
        context->workstation = cut(QSysInfo::machineHostName(), WorkstationWidth);
        const QString program = QCoreApplication::applicationName();
        context->program = cut(program.isEmpty() ? QStringLiteral("vellacor") : program, ProgramWidth);
    }
    return context;
}

bool isRegistered(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    return sessions.contains(connectionName);
}

// ---- PostgreSQL: session settings ------------------------------------------

void applyPostgres(QSqlDatabase &db, const SessionContext &c)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT set_config('vellacor.usuario', ?, false), set_config('vellacor.estacao', ?, false), "
                             "set_config('vellacor.programa', ?, false), set_config('vellacor.acao', ?, false)"));
    q.addBindValue(QString::fromUtf8(c.user));
    q.addBindValue(QString::fromUtf8(c.workstation));
    q.addBindValue(QString::fromUtf8(c.program));
    q.addBindValue(c.importing ? QStringLiteral("IMPORTACAO") : QString(""));
    if (!q.exec())
        throw DbError(errorText(q));
}

// ---- SQLite: the session's recorder ----------------------------------------

using SharedContext = std::shared_ptr<SessionContext>;

// The recorders of the SQLite sessions, finalized before their connection closes.
QHash<QString, std::shared_ptr<detail::SqliteRecorder>> recorders;

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QStringList sqliteTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        throw DbError(errorText(q));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    if (q.lastError().isValid())
        throw DbError(errorText(q));
    return names;
}

void attachSqlite(const QString &connectionName, QSqlDatabase &db, const SharedContext &context)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        return;
    const auto recorder = std::make_shared<detail::SqliteRecorder>(handle, context);
    detail::SqliteRecorder::install(handle, recorder);
    {
        QMutexLocker lock(&sessionsLock);
        if (const auto previous = recorders.value(connectionName))
            previous->release();
        recorders.insert(connectionName, recorder);
    }
    // A database without the history (before upgrade-db) keeps recording
    // nothing; one upgraded while this session is open records this
    // session's writes through its own triggers, as another program's.
    // A table the database lacks (an older one) has nothing to record: its
    // writes fail on the table itself, where the user reads why.
    const QStringList tables = sqliteTables(db);
    if (!tables.contains(HistoryTable, Qt::CaseInsensitive))
        return;
    for (const QString &sql : detail::sqliteSessionTriggers(tables)) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(errorText(q));
    }
    // The database's triggers stay off for this session only; its TEMP ones run.
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

void applyContext(const QString &connectionName, const SharedContext &context)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen())
        return;  // a lost session gets it again when it is reopened
    if (Connection::dialectOf(db) == Dialect::PostgreSql)
        applyPostgres(db, *context);
}

} // namespace

void attachSession(const QString &connectionName)
{
    const SharedContext context = contextOf(connectionName);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    switch (Connection::dialectOf(db)) {
    case Dialect::Sqlite: attachSqlite(connectionName, db, context); break;
    case Dialect::PostgreSql: applyPostgres(db, *context); break;
    case Dialect::Oracle: break;
    }
}

void detachSession(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    sessions.remove(connectionName);
    if (const auto recorder = recorders.take(connectionName))
        recorder->release();  // its statements would keep the connection from closing
}

void setUser(const QString &connectionName, const QString &user)
{
    if (!isRegistered(connectionName))
        return;  // a read-only connection writes nothing
    const SharedContext context = contextOf(connectionName);
    context->user = cut(user, UserWidth);
    applyContext(connectionName, context);
}

ImportRun::ImportRun(const QString &connectionName) : m_connection(connectionName)
{
    if (!isRegistered(connectionName))
        return;
    const SharedContext context = contextOf(connectionName);
    context->importing = true;
    applyContext(connectionName, context);
}

ImportRun::~ImportRun()
{
    if (!isRegistered(m_connection))
        return;
    const SharedContext context = contextOf(m_connection);
    context->importing = false;
    try {
        applyContext(m_connection, context);
    } catch (const DbError &) {
        // The session is gone; reopened, it takes the context without the import.
    }
}

} // namespace vellacor::history
