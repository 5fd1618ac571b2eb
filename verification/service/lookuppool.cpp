#include "lookuppool.h"

#include "connection.h"
#include "dberror.h"
#include "servicelog.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace vellacor::verification {
namespace {

// The watchdog looks at the deadlines this often.
constexpr auto WatchInterval = std::chrono::milliseconds(50);

// A moment as text, day and time as the server has them (PostgreSQL's ISO
// date style, which every session sets).
QString momentText(Dialect dialect, const char *column)
{
    switch (dialect) {
    case Dialect::Sqlite: return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', E.%1)").arg(QLatin1String(column));
    case Dialect::PostgreSql: return QStringLiteral("CAST(E.%1 AS TEXT)").arg(QLatin1String(column));
    case Dialect::Oracle: return QStringLiteral("TO_CHAR(E.%1, 'YYYY-MM-DD\"T\"HH24:MI:SS')").arg(QLatin1String(column));
    }
    return {};
}

// "yyyy-MM-dd HH:mm:ss[.fff]" or "yyyy-MM-ddTHH:mm:ss" as "yyyy-MM-ddTHH:mm:ss".
QString isoMoment(const QString &moment)
{
    QString text = moment.left(19);
    if (text.size() == 19)
        text[10] = u'T';
    return text;
}

// The canceller takes the handle of a connection just opened, or reopened.
void follow(Canceller &canceller, const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const bool open = handle.isValid() && db.isOpen();
    if (open && qstrcmp(handle.typeName(), "pg_conn*") == 0)  // PGconn, by its struct's name
        canceller.followPostgres(*static_cast<PGconn *const *>(handle.constData()));
    else if (open && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        canceller.followSqlite(*static_cast<sqlite3 *const *>(handle.constData()));
    else
        canceller.forget();
}

// One connection and its prepared look-up, through Qt SQL: one look-up at a
// time (SQLite, Oracle).
class Reader {
public:
    Reader(const DatabaseSettings &settings, Canceller &canceller)
        : m_connection(settings, QStringLiteral("verifier")), m_canceller(canceller)
    {
        prepare();
    }
    ~Reader() { m_canceller.forget(); }

    std::optional<FoundPrint> find(const QString &code)
    {
        if (m_generation != connectionGeneration(m_connection.name()))
            prepare();  // the statement was prepared on a session that is gone
        m_query.bindValue(0, code);
        if (!m_query.exec())
            throw DbError(errorText(m_query));
        if (!m_query.next()) {
            // A result cut short says so here, rather than reading as no row.
            const bool failed = m_query.lastError().isValid();
            const QString why = errorText(m_query);
            m_query.finish();
            if (failed)
                throw DbError(why);
            return std::nullopt;
        }
        FoundPrint f = LookupPool::print(code, [this](int i) { return m_query.value(i).toString(); });
        m_query.finish();
        return f;
    }

    // After a failure: reopens a session the server ended (find() prepares
    // its statement again). True when the connection is open for another try.
    bool recover()
    {
        reopenIfLost(m_connection.name());
        return m_connection.database().isOpen();
    }

private:
    void prepare()
    {
        m_generation = connectionGeneration(m_connection.name());
        m_query = QSqlQuery(m_connection.database());
        m_query.setForwardOnly(true);
        if (!m_query.prepare(LookupPool::statement(m_connection.dialect())))
            throw DbError(errorText(m_query));
        follow(m_canceller, m_connection.database());
    }

    Connection m_connection;
    Canceller &m_canceller;
    QSqlQuery m_query;
    int m_generation = 0;
};

// PostgreSQL through libpq on the data layer's connection, opened here with
// its session set-up and the look-up prepared, then lent: in pipeline mode
// and not blocking, for a serving loop to drive.
class PostgresSession {
public:
    PostgresSession(const DatabaseSettings &settings, Canceller &canceller)
        : m_connection(settings, QStringLiteral("verifier")), m_canceller(canceller)
    {
        const QVariant h = m_connection.database().driver()->handle();
        m_pg = h.isValid() ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
        if (!m_pg)
            throw DbError(QStringLiteral("sem conexão com o banco de dados"));
        QString statement = LookupPool::statement(Dialect::PostgreSql);
        statement.replace(u'?', QStringLiteral("$1"));
        PGresult *r = PQprepare(m_pg, LookupPool::preparedName(), statement.toUtf8().constData(), 1, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok)
            throw DbError(why);
        if (!PQenterPipelineMode(m_pg) || PQsetnonblocking(m_pg, 1) != 0)
            throw DbError(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
        m_canceller.followPostgres(m_pg);
    }
    ~PostgresSession() { m_canceller.forget(); }
    PGconn *handle() const { return m_pg; }

private:
    Connection m_connection;
    Canceller &m_canceller;
    PGconn *m_pg = nullptr;
};

// SQLite in WAL mode needs its -wal and -shm files, which an account that
// may not write the database's folder cannot make. While no writer has the
// file open they do not exist and the file does not change, so it is read as
// immutable, on a connection of its own; a look-up during which a writer
// came along is read again the usual way.
class SqliteReader {
public:
    SqliteReader(const DatabaseSettings &settings, Canceller &canceller)
        : m_settings(settings), m_canceller(canceller), m_wal(settings.name + QStringLiteral("-wal"))
    {
        if (!QFileInfo::exists(settings.name))
            throw DbError(QStringLiteral("O arquivo de banco de dados %1 não existe.").arg(settings.name));
    }

    std::optional<FoundPrint> find(const QString &code)
    {
        if (!QFileInfo::exists(m_wal)) {
            DatabaseSettings immutable = m_settings;
            immutable.name = QUrl::fromLocalFile(m_settings.name).toString(QUrl::FullyEncoded) +
                             QStringLiteral("?immutable=1");
            std::optional<FoundPrint> found = Reader(immutable, m_canceller).find(code);
            if (!QFileInfo::exists(m_wal))
                return found;
        }
        if (!m_shared)
            m_shared = std::make_unique<Reader>(m_settings, m_canceller);
        return m_shared->find(code);
    }
    bool recover() { return true; }

private:
    DatabaseSettings m_settings;
    Canceller &m_canceller;
    QString m_wal;
    std::unique_ptr<Reader> m_shared;
};

} // namespace

struct LookupPool::Session {
    LookupPool &pool;
    const int index;
    std::thread thread;
    std::atomic<bool> ended{false};
    std::shared_ptr<Canceller> canceller = std::make_shared<Canceller>();
    // Under the pool's lock:
    bool up = false;
    bool attempted = false;  // has tried to connect once
    QString lastFailure;     // the last failure logged
    std::shared_ptr<Job> running;  // the look-up at the database

    Session(LookupPool &p, int i) : pool(p), index(i) {}

    void run()
    {
        while (!pool.stopping()) {
            try {
                serve();
            } catch (const DbError &e) {
                pool.sessionDown(*this, e.message());
                if (pool.pause(pool.m_retry))
                    break;
            }
        }
        ended = true;
    }

    // Connects, then answers look-ups until the pool stops, or (lent) until
    // the session comes back; throws DbError when the database cannot be
    // reached.
    void serve()
    {
        switch (pool.m_database.driver) {
        case Dialect::Sqlite: {
            SqliteReader reader(pool.m_database, *canceller);
            serveWith(reader);
            break;
        }
        case Dialect::PostgreSql:
            lend();
            break;
        case Dialect::Oracle: {
            Reader reader(pool.m_database, *canceller);
            serveWith(reader);
            break;
        }
        }
    }

    // The session goes to its serving loop until the loop gives it back. One
    // that broke after it answered is opened again at once (a restart of the
    // server ends every session); one that broke before is as good as away.
    void lend()
    {
        PostgresSession session(pool.m_database, *canceller);
        auto loan = std::make_shared<Loan>(session.handle(), canceller);
        if (pool.stopping())
            return;
        pool.sessionUp(*this);
        pool.m_lender(index, loan);
        std::unique_lock lock(loan->m_lock);
        loan->m_back.wait(lock, [&] { return loan->m_returned; });
        if (!loan->m_why.isEmpty() && !loan->m_answeredAny)
            throw DbError(loan->m_why);
    }

    template<class R>
    void serveWith(R &reader)
    {
        pool.sessionUp(*this);
        std::vector<std::shared_ptr<Job>> batch;
        while (pool.take(*this, 1, batch)) {
            Job &job = *batch.front();
            QString failure;
            // Once more, on a reopened session, what failed and is still
            // waiting: a restart of the server ends every session, and a
            // look-up only reads.
            for (int attempt = 0; attempt < 2 && !job.settled(); ++attempt) {
                try {
                    std::optional<FoundPrint> found = reader.find(job.code);
                    job.settle(std::move(found), false);
                    failure.clear();
                    break;
                } catch (const DbError &e) {
                    failure = e.message();
                }
                if (!reader.recover())
                    break;
            }
            if (failure.isEmpty())
                continue;
            if (job.settle(std::nullopt, true))
                logLine(QStringLiteral("consulta falhou: %1").arg(failure));
            else
                logLine(QByteArrayLiteral("consulta interrompida no prazo"));
            if (!reader.recover())
                throw DbError(failure);
        }
    }
};

Canceller::~Canceller()
{
    if (m_postgres)
        PQfreeCancel(m_postgres);
}

void Canceller::cancel()
{
    std::lock_guard guard(m_lock);
    if (m_postgres) {
        char why[256];
        PQcancel(m_postgres, why, sizeof why);
    }
    if (m_sqlite)
        sqlite3_interrupt(m_sqlite);
}

void Canceller::cancelAside()
{
    std::thread([self = shared_from_this()] { self->cancel(); }).detach();
}

void Canceller::followPostgres(pg_conn *connection)
{
    std::lock_guard guard(m_lock);
    if (m_postgres)
        PQfreeCancel(m_postgres);
    m_postgres = PQgetCancel(connection);
    m_sqlite = nullptr;
}

void Canceller::followSqlite(sqlite3 *connection)
{
    std::lock_guard guard(m_lock);
    if (m_postgres)
        PQfreeCancel(m_postgres);
    m_postgres = nullptr;
    m_sqlite = connection;
}

void Canceller::forget()
{
    std::lock_guard guard(m_lock);
    if (m_postgres)
        PQfreeCancel(m_postgres);
    m_postgres = nullptr;
    m_sqlite = nullptr;
}

bool LookupPool::Job::settle(std::optional<FoundPrint> print, bool unavailableNow)
{
    {
        std::lock_guard guard(m_lock);
        if (m_settled)
            return false;
        m_settled = true;
        found = std::move(print);
        unavailable = unavailableNow;
    }
    answered();
    return true;
}

bool LookupPool::Job::settled()
{
    std::lock_guard guard(m_lock);
    return m_settled;
}

void LookupPool::Loan::giveBack(const QString &why, bool answeredAny)
{
    {
        std::lock_guard guard(m_lock);
        m_returned = true;
        m_why = why;
        m_answeredAny = answeredAny;
    }
    m_back.notify_all();
}

LookupPool::LookupPool(const DatabaseSettings &database, const VerifierSettings &verifier)
    : m_database(database), m_deadline(verifier.deadlineSeconds), m_retry(verifier.retrySeconds)
{
    for (int i = 0; i < verifier.databaseSessions; ++i)
        m_sessions.push_back(std::make_unique<Session>(*this, i));
    m_connecting = verifier.databaseSessions;
}

LookupPool::~LookupPool()
{
    if (!stop(std::chrono::milliseconds(0))) {
        // A thread still held at the database keeps its session; the process ends around it.
        for (auto &s : m_sessions)
            if (!s->ended)
                (void)s.release();
    }
}

bool LookupPool::lends() const
{
    return m_database.driver == Dialect::PostgreSql;
}

QString LookupPool::statement(Dialect dialect)
{
    return QStringLiteral("SELECT E.DOCUMENTO, E.NOME_IMPRESSO, E.ANO, U.NOMEUNIDADE, E.DATA_EMISSAO, E.VIA, %1, %2 "
                          "FROM ENEM_EMISSOES E LEFT JOIN DOLM_UNIDADES U ON U.CODUNIDADE = E.CODUNIDADE "
                          "WHERE E.CODIGO = ?")
        .arg(momentText(dialect, "MOMENTO"), momentText(dialect, "CANCELADO_EM"));
}

const char *LookupPool::preparedName()
{
    return "vellacor_verificacao";
}

FoundPrint LookupPool::print(const QString &code, const std::function<QString(int)> &column)
{
    FoundPrint f;
    f.code = code;
    f.document = column(0);
    f.printedName = column(1);
    f.year = column(2);
    f.campusName = column(3);
    f.issueDate = column(4);
    f.copy = column(5);
    f.printedAt = isoMoment(column(6));
    f.cancelledAt = isoMoment(column(7));
    return f;
}

void LookupPool::start(Lender lender)
{
    m_lender = std::move(lender);
    for (auto &s : m_sessions)
        s->thread = std::thread([session = s.get()] { session->run(); });
    if (!lends())
        m_watchdog = std::thread([this] { watchDeadlines(); });
}

bool LookupPool::submit(const std::shared_ptr<Job> &job)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stop || (m_up == 0 && m_connecting == 0))
            return false;
        m_queue.push_back(job);
    }
    m_work.notify_one();
    return true;
}

bool LookupPool::reachable() const
{
    std::lock_guard guard(m_lock);
    return !m_stop && (m_up > 0 || m_connecting > 0);
}

bool LookupPool::take(Session &session, int most, std::vector<std::shared_ptr<Job>> &batch)
{
    std::unique_lock lock(m_lock);
    session.running.reset();
    m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop)
        return false;
    batch.clear();
    while (int(batch.size()) < most && !m_queue.empty()) {
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    session.running = batch.front();
    return true;
}

void LookupPool::sessionUp(Session &session)
{
    std::lock_guard guard(m_lock);
    if (!session.up) {
        session.up = true;
        ++m_up;
    }
    firstAttemptMade(session);
    if (!session.lastFailure.isEmpty()) {
        logLine(QStringLiteral("banco de dados: %1 de %2 sessões conectadas").arg(m_up).arg(m_sessions.size()));
        session.lastFailure.clear();
    }
}

void LookupPool::sessionDown(Session &session, const QString &why)
{
    std::deque<std::shared_ptr<Job>> orphaned;
    {
        std::lock_guard guard(m_lock);
        if (session.up) {
            session.up = false;
            --m_up;
        }
        firstAttemptMade(session);
        // One line for each new reason, not one per session and attempt.
        if (why != session.lastFailure && why != m_lastFailure)
            logLine(QStringLiteral("banco de dados indisponível (%1 de %2 sessões conectadas): %3; nova tentativa a cada %4 s")
                        .arg(m_up)
                        .arg(m_sessions.size())
                        .arg(why)
                        .arg(m_retry.count()));
        session.lastFailure = m_lastFailure = why;
        if (m_up == 0 && m_connecting == 0)
            orphaned.swap(m_queue);
    }
    for (const auto &job : orphaned)
        job->settle(std::nullopt, true);
}

void LookupPool::firstAttemptMade(Session &session)
{
    if (!session.attempted) {
        session.attempted = true;
        --m_connecting;
    }
}

bool LookupPool::stopping() const
{
    std::lock_guard guard(m_lock);
    return m_stop;
}

bool LookupPool::pause(std::chrono::seconds pause)
{
    std::unique_lock lock(m_lock);
    return m_stopping.wait_for(lock, pause, [this] { return m_stop; });
}

void LookupPool::watchDeadlines()
{
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        m_stopping.wait_for(lock, WatchInterval);
        const Clock::time_point now = Clock::now();
        // Deadlines grow in the order of the queue.
        std::vector<std::shared_ptr<Job>> late;
        while (!m_queue.empty() && m_queue.front()->deadline <= now) {
            late.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        std::vector<std::pair<std::shared_ptr<Job>, Session *>> held;
        for (auto &s : m_sessions)
            if (s->running && s->running->deadline <= now)
                held.emplace_back(s->running, s.get());
        lock.unlock();
        for (const auto &job : late)
            job->settle(std::nullopt, true);
        for (const auto &[job, session] : held)
            if (job->settle(std::nullopt, true))
                session->canceller->cancelAside();
        lock.lock();
    }
}

bool LookupPool::stop(std::chrono::milliseconds grace)
{
    std::deque<std::shared_ptr<Job>> pending;
    {
        std::lock_guard guard(m_lock);
        if (m_stop && !m_watchdog.joinable())
            return std::all_of(m_sessions.begin(), m_sessions.end(), [](const auto &s) { return bool(s->ended); });
        m_stop = true;
        pending.swap(m_queue);
        for (auto &s : m_sessions) {
            if (s->running)
                pending.push_back(s->running);
        }
    }
    m_work.notify_all();
    m_stopping.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    for (const auto &job : pending)
        job->settle(std::nullopt, true);
    for (auto &s : m_sessions)
        s->canceller->cancelAside();
    const Clock::time_point until = Clock::now() + grace;
    bool all = true;
    for (auto &s : m_sessions) {
        if (!s->thread.joinable())
            continue;  // never started
        while (!s->ended && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (s->ended)
            s->thread.join();
        else
            all = false;
    }
    for (auto &s : m_sessions)
        if (!s->ended && s->thread.joinable())
            s->thread.detach();
    return all;
}

} // namespace vellacor::verification
