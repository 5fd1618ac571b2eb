#pragma once
// The fixed pool of database sessions of the verification service, each with
// a thread of its own that opens it, and opens it again when it is lost,
// saying so in the log, after a pause when the database is away.
//
// On PostgreSQL an open session is lent to a serving loop, which sends its
// look-ups down it in pipelines without ever waiting on it, and gives it
// back when it breaks or the loop stops. On SQLite and Oracle (through Qt
// SQL, which blocks) the session's thread runs the look-ups the serving
// loops queue, one at a time, and a watchdog answers those past their
// deadline as unavailable and cancels their statement.

#include "schema.h"
#include "settings.h"
#include "verificationpages.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pg_conn;
struct pg_cancel;
struct sqlite3;

namespace vellacor::verification {

// How to stop the statement a session runs, from another thread: libpq's
// cancel request, or SQLite's interrupt.
class Canceller : public std::enable_shared_from_this<Canceller> {
public:
    ~Canceller();
    // Cancels on a thread of its own: the cancel request opens a connection
    // to the server, which may be as slow to answer as the statement.
    void cancelAside();
    void followPostgres(pg_conn *connection);
    void followSqlite(sqlite3 *connection);
    void forget();

private:
    void cancel();
    std::mutex m_lock;
    pg_cancel *m_postgres = nullptr;
    sqlite3 *m_sqlite = nullptr;
};

class LookupPool {
public:
    using Clock = std::chrono::steady_clock;

    // One look-up: the code asked, then its answer. `answered` runs once,
    // on whichever thread settles the answer, after the answer is set.
    struct Job {
        QString code;
        std::function<void()> answered;
        Clock::time_point deadline;
        const void *origin = nullptr;  // the serving loop that asked
        int tries = 0;                 // sent to the database this often
        // The answer, read once `answered` has run.
        bool unavailable = false;
        std::optional<FoundPrint> found;

        // Sets the answer and runs `answered`; false when it was set before.
        bool settle(std::optional<FoundPrint> print, bool unavailableNow);
        bool settled();

    private:
        std::mutex m_lock;
        bool m_settled = false;
    };

    // A PostgreSQL session lent to a serving loop: the connection, open, its
    // look-up prepared, in pipeline mode and not blocking.
    class Loan {
    public:
        Loan(pg_conn *connection, std::shared_ptr<Canceller> canceller)
            : m_connection(connection), m_canceller(std::move(canceller)) {}
        pg_conn *connection() const { return m_connection; }
        Canceller &canceller() const { return *m_canceller; }
        // The loop is done with it: `why` it broke, or empty when the loop
        // stops; `answeredAny` when it brought back at least one answer.
        void giveBack(const QString &why, bool answeredAny);

    private:
        friend class LookupPool;
        pg_conn *m_connection;
        std::shared_ptr<Canceller> m_canceller;
        std::mutex m_lock;
        std::condition_variable m_back;
        bool m_returned = false;
        bool m_answeredAny = false;
        QString m_why;
    };
    // Takes a session's loan; `session` counts the sessions from 0.
    using Lender = std::function<void(int session, const std::shared_ptr<Loan> &)>;

    LookupPool(const DatabaseSettings &database, const VerifierSettings &verifier);
    ~LookupPool();
    LookupPool(const LookupPool &) = delete;
    LookupPool &operator=(const LookupPool &) = delete;

    // True when the sessions are lent to the serving loops (PostgreSQL).
    bool lends() const;
    int sessions() const { return int(m_sessions.size()); }
    std::chrono::seconds deadline() const { return m_deadline; }
    // Starts the sessions' threads; they connect on their own. A pool that
    // lends gives its sessions to `lender` once they are open.
    void start(Lender lender = {});
    // Queues a look-up (SQLite, Oracle); false when it cannot be taken (no
    // session reaches the database, or the pool stops), and `answered`
    // will not run.
    bool submit(const std::shared_ptr<Job> &job);
    // A session is connected, or still at its first attempt: a look-up may
    // wait for one.
    bool reachable() const;
    // Answers every queued look-up as unavailable, takes no more, and waits
    // up to `grace` for the sessions' threads; false when one is still held
    // at the database. The loops give their lent sessions back first.
    bool stop(std::chrono::milliseconds grace);

    // The look-up statement of an engine, with the code as its one input "?".
    static QString statement(Dialect dialect);
    // The name the look-up is prepared under on PostgreSQL.
    static const char *preparedName();
    // A print found, from the look-up's columns in the statement's order.
    static FoundPrint print(const QString &code, const std::function<QString(int)> &column);

private:
    struct Session;
    friend struct Session;

    // Waits for look-ups and hands the session up to `most` of them; false
    // when the pool stops.
    bool take(Session &session, int most, std::vector<std::shared_ptr<Job>> &batch);
    void sessionUp(Session &session);
    void sessionDown(Session &session, const QString &why);
    void firstAttemptMade(Session &session);
    void watchDeadlines();
    bool stopping() const;
    // Waits up to `pause`, or until the pool stops; true when it stops.
    bool pause(std::chrono::seconds pause);

    DatabaseSettings m_database;
    std::chrono::seconds m_deadline;
    std::chrono::seconds m_retry;
    Lender m_lender;

    mutable std::mutex m_lock;
    std::condition_variable m_work;      // a look-up queued, or the pool stops
    std::condition_variable m_stopping;  // the pool stops
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stop = false;
    int m_up = 0;          // sessions connected
    QString m_lastFailure;  // the reason last logged
    int m_connecting = 0;  // sessions still at their first attempt: look-ups wait for them
    std::vector<std::unique_ptr<Session>> m_sessions;
    std::thread m_watchdog;
};

} // namespace vellacor::verification
