#pragma once
// Look-ups of the print register on a fixed pool of database sessions. A Qt
// SQL connection belongs to the thread that opened it, so each session has a
// thread of its own; the serving threads hand their look-ups over and never
// wait on the database themselves. A session takes the look-ups waiting (on
// PostgreSQL up to 32 at once, in one pipeline). A look-up the database has
// not answered by its deadline is answered as unavailable and its statement
// cancelled; a session that cannot reach the database tries again after a
// pause, saying so in the log.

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

namespace vellacor::verification {

class LookupPool {
public:
    using Clock = std::chrono::steady_clock;

    // One look-up: the code asked, then its answer. `answered` runs once,
    // on whichever thread settles the answer, after the answer is set.
    struct Job {
        QString code;
        std::function<void()> answered;
        Clock::time_point deadline;
        // The answer, read once `answered` has run.
        bool unavailable = false;
        std::optional<FoundPrint> found;

    private:
        friend class LookupPool;
        std::mutex lock;
        bool settled = false;
    };

    LookupPool(const DatabaseSettings &database, const VerifierSettings &verifier);
    ~LookupPool();
    LookupPool(const LookupPool &) = delete;
    LookupPool &operator=(const LookupPool &) = delete;

    // Starts the sessions' threads; they connect on their own.
    void start();
    // Queues a look-up; false when it cannot be taken (no session reaches
    // the database, or the pool stops), and `answered` will not run.
    bool submit(const std::shared_ptr<Job> &job);
    // Answers every pending look-up as unavailable, takes no more, and waits
    // up to `grace` for the sessions' threads; false when one is still held
    // at the database.
    bool stop(std::chrono::milliseconds grace);

    // The look-up statement of an engine, with the code as its one input "?".
    static QString statement(Dialect dialect);

private:
    struct Session;
    friend struct Session;

    // Waits for look-ups and hands the session up to `most` of them; false
    // when the pool stops.
    bool take(Session &session, int most, std::vector<std::shared_ptr<Job>> &batch);
    bool settle(Job &job, std::optional<FoundPrint> found, bool unavailable);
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
