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

// How to stop the statement a session runs, from another thread: libpq's
// cancel request, or SQLite's interrupt.
struct Canceller : std::enable_shared_from_this<Canceller> {
    std::mutex lock;
    PGcancel *postgres = nullptr;
    sqlite3 *sqlite = nullptr;

    ~Canceller()
    {
        if (postgres)
            PQfreeCancel(postgres);
    }
    void cancel()
    {
        std::lock_guard guard(lock);
        if (postgres) {
            char why[256];
            PQcancel(postgres, why, sizeof why);
        }
        if (sqlite)
            sqlite3_interrupt(sqlite);
    }
    // Cancels on a thread of its own: the cancel request opens a connection
    // to the server, which may be as slow to answer as the statement.
    void cancelAside()
    {
        std::thread([self = shared_from_this()] { self->cancel(); }).detach();
    }
    // Takes the handles of a connection just opened, or reopened.
    void follow(const QSqlDatabase &db)
    {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        std::lock_guard guard(lock);
        if (postgres)
            PQfreeCancel(postgres);
        postgres = nullptr;
        sqlite = nullptr;
        if (!handle.isValid() || !db.isOpen())
            return;
        if (qstrcmp(handle.typeName(), "pg_conn*") == 0)  // PGconn, by its struct's name
            postgres = PQgetCancel(*static_cast<PGconn *const *>(handle.constData()));
        else if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    }
    void forget()
    {
        std::lock_guard guard(lock);
        if (postgres)
            PQfreeCancel(postgres);
        postgres = nullptr;
        sqlite = nullptr;
    }
};

// What one look-up of a batch brought back.
struct Outcome {
    bool done = false;
    std::optional<FoundPrint> found;
    QString error;  // the statement failed
};

FoundPrint printOf(const QString &code, const std::function<QString(int)> &column)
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

// A batch looked up one code after the other.
template<class R>
void findEach(R &reader, const QStringList &codes, std::vector<Outcome> &out)
{
    for (qsizetype i = 0; i < codes.size(); ++i) {
        try {
            out[i].found = reader.find(codes[i]);
        } catch (const DbError &e) {
            out[i].error = e.message();
        }
        out[i].done = true;
    }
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

    static constexpr int Batch = 1;
    void findAll(const QStringList &codes, std::vector<Outcome> &out) { findEach(*this, codes, out); }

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
        FoundPrint f = printOf(code, [this](int i) { return m_query.value(i).toString(); });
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
        m_canceller.follow(m_connection.database());
    }

    Connection m_connection;
    Canceller &m_canceller;
    QSqlQuery m_query;
    int m_generation = 0;
};

// PostgreSQL through libpq on the data layer's connection: a batch of
// look-ups goes to the server in one pipeline, each with a sync point of its
// own, so a failed one fails alone, and the whole batch costs one round trip.
class PostgresReader {
public:
    static constexpr int Batch = 32;

    PostgresReader(const DatabaseSettings &settings, Canceller &canceller)
        : m_connection(settings, QStringLiteral("verifier")), m_canceller(canceller)
    {
        prepare();
    }
    ~PostgresReader() { m_canceller.forget(); }

    // Fills every outcome; throws DbError when the session itself failed
    // (the outcomes not done are unknown).
    void findAll(const QStringList &codes, std::vector<Outcome> &out)
    {
        if (m_generation != connectionGeneration(m_connection.name()))
            prepare();
        PGconn *pg = handle();
        if (!pg || !PQenterPipelineMode(pg))
            throw DbError(lastError());
        std::vector<QByteArray> values;
        values.reserve(size_t(codes.size()));
        for (const QString &code : codes) {
            values.push_back(code.toUtf8());
            const char *value = values.back().constData();
            if (!PQsendQueryPrepared(pg, StatementName, 1, &value, nullptr, nullptr, 0) || !PQpipelineSync(pg))
                throw DbError(lastError());
        }
        if (PQflush(pg) != 0)
            throw DbError(lastError());
        for (qsizetype i = 0; i < codes.size(); ++i)
            read(pg, codes[i], out[size_t(i)]);
        PQexitPipelineMode(pg);
    }

    bool recover()
    {
        reopenIfLost(m_connection.name());
        return m_connection.database().isOpen();
    }

private:
    static constexpr const char *StatementName = "vellacor_verificacao";

    PGconn *handle() const
    {
        const QVariant h = m_connection.database().driver()->handle();
        return h.isValid() ? *static_cast<PGconn *const *>(h.constData()) : nullptr;
    }
    QString lastError() const
    {
        PGconn *pg = handle();
        return pg ? QString::fromUtf8(PQerrorMessage(pg)).trimmed() : QStringLiteral("sem conexão");
    }

    // One look-up's results: its own, the end of them, and its sync point.
    void read(PGconn *pg, const QString &code, Outcome &out)
    {
        PGresult *r = PQgetResult(pg);
        if (!r)
            throw DbError(lastError());
        switch (PQresultStatus(r)) {
        case PGRES_TUPLES_OK:
            // A result cut short never reads as complete: libpq reports it as an error.
            if (PQntuples(r) > 0)
                out.found = printOf(code, [r](int column) {
                    return PQgetisnull(r, 0, column) ? QString() : QString::fromUtf8(PQgetvalue(r, 0, column));
                });
            break;
        default:
            out.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            if (out.error.isEmpty())
                out.error = QStringLiteral("consulta interrompida");
            break;
        }
        PQclear(r);
        out.done = true;
        while ((r = PQgetResult(pg)) != nullptr) {
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync)
                return;
        }
        if (PQstatus(pg) != CONNECTION_OK)
            throw DbError(lastError());
        // The sync point follows the end of the results.
        r = PQgetResult(pg);
        const bool sync = r && PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (!sync)
            throw DbError(lastError());
    }

    void prepare()
    {
        m_generation = connectionGeneration(m_connection.name());
        PGconn *pg = handle();
        if (!pg)
            throw DbError(QStringLiteral("sem conexão com o banco de dados"));
        QString statement = LookupPool::statement(Dialect::PostgreSql);
        statement.replace(u'?', QStringLiteral("$1"));
        PGresult *r = PQprepare(pg, StatementName, statement.toUtf8().constData(), 1, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok)
            throw DbError(why);
        m_canceller.follow(m_connection.database());
    }

    Connection m_connection;
    Canceller &m_canceller;
    int m_generation = 0;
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

    static constexpr int Batch = 1;
    void findAll(const QStringList &codes, std::vector<Outcome> &out) { findEach(*this, codes, out); }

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
    std::thread thread;
    std::atomic<bool> ended{false};
    std::shared_ptr<Canceller> canceller = std::make_shared<Canceller>();
    // Under the pool's lock:
    bool up = false;
    bool attempted = false;  // has tried to connect once
    QString lastFailure;     // the last failure logged
    std::vector<std::shared_ptr<Job>> running;  // the look-ups at the database

    explicit Session(LookupPool &p) : pool(p) {}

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

    // Connects, then answers look-ups until the pool stops; throws DbError
    // when the database cannot be reached.
    void serve()
    {
        switch (pool.m_database.driver) {
        case Dialect::Sqlite: {
            SqliteReader reader(pool.m_database, *canceller);
            serveWith(reader);
            break;
        }
        case Dialect::PostgreSql: {
            PostgresReader reader(pool.m_database, *canceller);
            serveWith(reader);
            break;
        }
        case Dialect::Oracle: {
            Reader reader(pool.m_database, *canceller);
            serveWith(reader);
            break;
        }
        }
    }

    template<class R>
    void serveWith(R &reader)
    {
        pool.sessionUp(*this);
        std::vector<std::shared_ptr<Job>> batch;
        while (pool.take(*this, R::Batch, batch)) {
            std::vector<Outcome> out(batch.size());
            QString failure = attempt(reader, batch, out, [](const Outcome &) { return true; });
            // Once more, on a reopened session, what failed and is still
            // waiting: a restart of the server ends every session, and a
            // look-up only reads.
            const auto again = [&](const Outcome &o) { return !o.done || !o.error.isEmpty(); };
            if (std::any_of(out.begin(), out.end(), again) && reader.recover())
                failure = attempt(reader, batch, out, again);
            for (size_t i = 0; i < batch.size(); ++i) {
                if (out[i].done && out[i].error.isEmpty()) {
                    pool.settle(*batch[i], std::move(out[i].found), false);
                    continue;
                }
                const QString why = out[i].error.isEmpty() ? failure : out[i].error;
                if (pool.settle(*batch[i], std::nullopt, true))
                    logLine(QStringLiteral("consulta falhou: %1").arg(why));
                else
                    logLine(QByteArrayLiteral("consulta interrompida no prazo"));
            }
            if (!failure.isEmpty() && !reader.recover())
                throw DbError(failure);
        }
    }

    // Looks up the codes of the batch that `wanted` picks and are still
    // waiting; the session's failure as a whole, if it failed.
    template<class R, class Pick>
    QString attempt(R &reader, const std::vector<std::shared_ptr<Job>> &batch, std::vector<Outcome> &out, Pick wanted)
    {
        QStringList codes;
        std::vector<size_t> at;
        for (size_t i = 0; i < batch.size(); ++i)
            if (wanted(out[i]) && !answered(*batch[i])) {
                codes << batch[i]->code;
                at.push_back(i);
            }
        if (codes.isEmpty())
            return {};
        std::vector<Outcome> got(at.size());
        QString failure;
        try {
            reader.findAll(codes, got);
        } catch (const DbError &e) {
            failure = e.message();
        }
        for (size_t k = 0; k < at.size(); ++k)
            out[at[k]] = std::move(got[k]);
        return failure;
    }

    static bool answered(Job &job)
    {
        std::lock_guard guard(job.lock);
        return job.settled;
    }
};

LookupPool::LookupPool(const DatabaseSettings &database, const VerifierSettings &verifier)
    : m_database(database), m_deadline(verifier.deadlineSeconds), m_retry(verifier.retrySeconds)
{
    for (int i = 0; i < verifier.databaseSessions; ++i)
        m_sessions.push_back(std::make_unique<Session>(*this));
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

QString LookupPool::statement(Dialect dialect)
{
    return QStringLiteral("SELECT E.DOCUMENTO, E.NOME_IMPRESSO, E.ANO, U.NOMEUNIDADE, E.DATA_EMISSAO, E.VIA, %1, %2 "
                          "FROM ENEM_EMISSOES E LEFT JOIN DOLM_UNIDADES U ON U.CODUNIDADE = E.CODUNIDADE "
                          "WHERE E.CODIGO = ?")
        .arg(momentText(dialect, "MOMENTO"), momentText(dialect, "CANCELADO_EM"));
}

void LookupPool::start()
{
    for (auto &s : m_sessions)
        s->thread = std::thread([session = s.get()] { session->run(); });
    m_watchdog = std::thread([this] { watchDeadlines(); });
}

bool LookupPool::submit(const std::shared_ptr<Job> &job)
{
    job->deadline = Clock::now() + m_deadline;
    {
        std::lock_guard guard(m_lock);
        if (m_stop || (m_up == 0 && m_connecting == 0))
            return false;
        m_queue.push_back(job);
    }
    m_work.notify_one();
    return true;
}

bool LookupPool::take(Session &session, int most, std::vector<std::shared_ptr<Job>> &batch)
{
    std::unique_lock lock(m_lock);
    session.running.clear();
    m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_stop)
        return false;
    const size_t n = std::min(m_queue.size(), size_t(most));
    session.running.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.begin() + long(n)));
    m_queue.erase(m_queue.begin(), m_queue.begin() + long(n));
    batch = session.running;
    return true;
}

bool LookupPool::settle(Job &job, std::optional<FoundPrint> found, bool unavailable)
{
    {
        std::lock_guard guard(job.lock);
        if (job.settled)
            return false;
        job.settled = true;
        job.found = std::move(found);
        job.unavailable = unavailable;
    }
    job.answered();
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
        settle(*job, std::nullopt, true);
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
            for (const auto &job : s->running)
                if (job->deadline <= now)
                    held.emplace_back(job, s.get());
        lock.unlock();
        for (const auto &job : late)
            settle(*job, std::nullopt, true);
        Session *cancelled = nullptr;  // once per session; the held are grouped by session
        for (const auto &[job, session] : held)
            if (settle(*job, std::nullopt, true) && session != cancelled) {
                session->canceller->cancelAside();
                cancelled = session;
            }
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
        for (auto &s : m_sessions)
            pending.insert(pending.end(), s->running.begin(), s->running.end());
    }
    m_work.notify_all();
    m_stopping.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
    for (const auto &job : pending)
        settle(*job, std::nullopt, true);
    for (auto &s : m_sessions)
        s->canceller->cancelAside();
    const Clock::time_point until = Clock::now() + grace;
    bool all = true;
    for (auto &s : m_sessions) {
        while (!s->ended && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!s->thread.joinable())
            continue;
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
