// The context a program hands the history's triggers on each of its
// writing connections: on PostgreSQL session settings the triggers read; on
// SQLite functions of the session's own, called by TEMP triggers that record
// in place of the database's triggers (a trigger of the database cannot read
// anything of one session).

#include "history.h"
#include "historyschema.h"
#include "historyseal.h"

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

// As UTF-8 texts, the form the triggers read them in.
struct SessionContext {
    QByteArray user;
    QByteArray workstation;
    QByteArray program;
    bool importing = false;
};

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

// ---- SQLite: the session's functions -------------------------------------

using SharedContext = std::shared_ptr<SessionContext>;

const SessionContext &contextIn(sqlite3_context *call)
{
    return **static_cast<SharedContext *>(sqlite3_user_data(call));
}

void resultText(sqlite3_context *call, const QByteArray &text)
{
    sqlite3_result_text(call, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// vellacor_historico_contexto(0 | 1 | 2): the user, the workstation, the program.
void contextFunction(sqlite3_context *call, int, sqlite3_value **argv)
{
    const SessionContext &c = contextIn(call);
    switch (sqlite3_value_int(argv[0])) {
    case 0: resultText(call, c.user); break;
    case 1: resultText(call, c.workstation); break;
    default: resultText(call, c.program); break;
    }
}

void importingFunction(sqlite3_context *call, int, sqlite3_value **)
{
    sqlite3_result_int(call, contextIn(call).importing ? 1 : 0);
}

// Views of SQLite's own text of a value, valid until the value changes.
std::optional<QByteArrayView> textOf(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QByteArrayView(text, sqlite3_value_bytes(v));
}

std::optional<QByteArrayView> columnText(sqlite3_stmt *s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return QByteArrayView(text, sqlite3_column_bytes(s, column));
}

// vellacor_historico_selo(seal of the row before, ID, MOMENTO, ..., ANTES, DEPOIS).
void sealFunction(sqlite3_context *call, int argc, sqlite3_value **argv)
{
    if (argc != detail::SealedFieldCount + 1)
        return sqlite3_result_error(call, "vellacor_historico_selo: argumentos", -1);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL && sqlite3_value_int64(argv[1]) != 1)
        return sqlite3_result_error(call, "O registro anterior do histórico não está selado.", -1);
    detail::SealedFields fields;
    for (int i = 0; i < detail::SealedFieldCount; ++i)
        fields[i] = textOf(argv[i + 1]);
    resultText(call, detail::sealOf(textOf(argv[0]).value_or(QByteArrayView()), fields));
}

class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_statement; }
    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return rc == SQLITE_ROW;
    }
    void reset() { sqlite3_reset(m_statement); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// Seals, in order, the rows another program left at the end of the chain.
void sealPending(sqlite3 *db)
{
    QByteArray previous;
    sqlite3_int64 after = 0;
    {
        Statement anchor(db, "SELECT ID, HASH FROM ENEM_HISTORICO_GRAVACOES WHERE HASH IS NOT NULL ORDER BY ID DESC LIMIT 1");
        if (anchor.step()) {
            after = sqlite3_column_int64(anchor.get(), 0);
            previous = columnText(anchor.get(), 1).value_or(QByteArrayView()).toByteArray();
        }
    }
    QList<std::pair<sqlite3_int64, QByteArray>> seals;
    {
        Statement rows(db, "SELECT ID, MOMENTO, USUARIO, ESTACAO, PROGRAMA, ACAO, TABELA, CHAVE, NUM_INSCRICAO, ANO, "
                           "CODUNIDADE, ANTES, DEPOIS FROM ENEM_HISTORICO_GRAVACOES WHERE ID > ? ORDER BY ID");
        sqlite3_bind_int64(rows.get(), 1, after);
        while (rows.step()) {
            detail::SealedFields fields;
            for (int i = 0; i < detail::SealedFieldCount; ++i)
                fields[i] = columnText(rows.get(), i);
            previous = detail::sealOf(previous, fields);
            seals.append({sqlite3_column_int64(rows.get(), 0), previous});
        }
    }
    Statement update(db, "UPDATE ENEM_HISTORICO_GRAVACOES SET HASH = ? WHERE ID = ?");
    for (const auto &[id, seal] : seals) {
        sqlite3_bind_text(update.get(), 1, seal.constData(), int(seal.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update.get(), 2, id);
        update.step();
        update.reset();
    }
}

void sealPendingFunction(sqlite3_context *call, int, sqlite3_value **)
{
    try {
        sealPending(sqlite3_context_db_handle(call));
        sqlite3_result_null(call);
    } catch (const DbError &e) {
        const QByteArray message = e.message().toUtf8();
        sqlite3_result_error(call, message.constData(), int(message.size()));
    }
}

void releaseContext(void *p)
{
    delete static_cast<SharedContext *>(p);
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

void addFunction(sqlite3 *db, const char *name, int arguments, void (*function)(sqlite3_context *, int, sqlite3_value **),
                 const SharedContext &context)
{
    if (sqlite3_create_function_v2(db, name, arguments, SQLITE_UTF8, new SharedContext(context), function, nullptr,
                                   nullptr, &releaseContext) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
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

void attachSqlite(QSqlDatabase &db, const SharedContext &context)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        return;
    addFunction(handle, "vellacor_historico_contexto", 1, &contextFunction, context);
    addFunction(handle, "vellacor_historico_importando", 0, &importingFunction, context);
    addFunction(handle, "vellacor_historico_selo", detail::SealedFieldCount + 1, &sealFunction, context);
    addFunction(handle, "vellacor_historico_selar", 0, &sealPendingFunction, context);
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
    case Dialect::Sqlite: attachSqlite(db, context); break;
    case Dialect::PostgreSql: applyPostgres(db, *context); break;
    case Dialect::Oracle: break;
    }
}

void detachSession(const QString &connectionName)
{
    QMutexLocker lock(&sessionsLock);
    sessions.remove(connectionName);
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
