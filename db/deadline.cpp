/*
 * Limits how long a caller waits on a database server by shutting down the connection's socket
 * from a second thread. A ServerDeadline enters its socket and due time in the process-wide Watch
 * when constructed and removes the entry when destroyed, while the statement runs in between on
 * the caller's thread. If the due time comes first, the watch thread marks the entry fired and
 * cuts the socket, and expired() reads that mark to tell a cut from an ordinary driver error. One
 * lock guards the entries, and the mark is gone once the object is destroyed.
 */
#include "deadline.h"

#ifdef _WIN32
#include <winsock2.h>  // before anything that may bring in windows.h
#else
#include <sys/socket.h>
#endif

#include "connection.h"
#include "dberror.h"
#include "enginehandles.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vellacor {

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor stays open, so its number cannot pass to another connection while the driver
// still holds it.
void shutDown(qintptr socket)
{
#ifdef _WIN32
    ::shutdown(SOCKET(socket), SD_BOTH);
#else
    ::shutdown(int(socket), SHUT_RDWR);
#endif
}

// One thread for the process watches every armed deadline. Arming and
// disarming take a lock and touch a map, nothing more: the thread looks
// again at least once a second while deadlines are in use, so an arm needs
// no wake-up, and it sleeps until the next arm once none was used for a while.
class Watch {
public:
    static Watch &instance()
    {
        // Destroying a joinable std::thread would terminate the process, and run() never returns
        // to be joined.
        static Watch *watch = new Watch;  // never destroyed: its thread may run until the process ends
        return *watch;
    }

    std::uint64_t arm(qintptr socket, int milliseconds)
    {
        std::lock_guard lock(m_lock);
        // Ids start at 1, which leaves 0 free to mean nothing armed.
        const std::uint64_t id = ++m_lastId;
        m_armed.emplace(id, Armed{socket, Clock::now() + std::chrono::milliseconds(milliseconds), false});
        m_lastUse = Clock::now();
        // Only the idle wait has no time limit and needs a notification. Otherwise a short
        // deadline may fire late: 200 ms armed just after a look is noticed at about 1 s.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        else if (m_idle)
            m_wake.notify_one();
        return id;
    }

    void renew(std::uint64_t id, int milliseconds)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_armed.find(id);
        // A fired entry stays fired, because its socket is already cut.
        if (it != m_armed.end() && !it->second.fired)
            it->second.due = Clock::now() + std::chrono::milliseconds(milliseconds);
    }

    void pause(std::uint64_t id)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_armed.find(id);
        // This time is never reached, so the entry waits in the map until renew() gives it a real
        // one.
        if (it != m_armed.end() && !it->second.fired)
            it->second.due = Clock::time_point::max();
    }

    bool fired(std::uint64_t id)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_armed.find(id);
        return it != m_armed.end() && it->second.fired;
    }

    void disarm(std::uint64_t id)
    {
        // The thread cuts sockets while holding the lock, so after this returns the entry can no
        // longer cause a cut.
        std::lock_guard lock(m_lock);
        m_armed.erase(id);
        m_lastUse = Clock::now();
    }

    void forget(qintptr socket)
    {
        std::lock_guard lock(m_lock);
        // The entries stay for their owners' ids; with -1 they can still fire but cut nothing.
        for (auto &[id, armed] : m_armed)
            if (armed.socket == socket)
                armed.socket = -1;
    }

private:
    struct Armed {
        qintptr socket;
        Clock::time_point due;
        bool fired;
    };

    void run()
    {
        constexpr auto poll = std::chrono::seconds(1);
        constexpr auto idleAfter = std::chrono::seconds(10);
        // Held except during the waits below, which release it so callers can arm and disarm.
        std::unique_lock lock(m_lock);
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = now + poll;
            for (auto &[id, armed] : m_armed) {
                if (armed.fired)
                    continue;
                if (armed.due <= now) {
                    armed.fired = true;
                    if (armed.socket >= 0)
                        shutDown(armed.socket);
                } else {
                    // With deadlines due in 300 ms and 5 s, the wait is 300 ms.
                    next = std::min(next, armed.due);
                }
            }
            if (m_armed.empty() && now - m_lastUse > idleAfter) {
                m_idle = true;
                // A spurious wake is harmless: the loop finds the map still empty and waits again.
                m_wake.wait(lock);
                m_idle = false;
            } else {
                m_wake.wait_until(lock, next);
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<std::uint64_t, Armed> m_armed;
    std::uint64_t m_lastId = 0;
    Clock::time_point m_lastUse;
    bool m_idle = false;
    std::thread m_thread;
};

} // namespace

ServerDeadline::ServerDeadline(const QString &connectionName)
    : m_milliseconds(serverDeadlineMs(connectionName))
{
    if (m_milliseconds <= 0)
        return;
    // Passing false looks the connection up without opening it.
    const qintptr socket = connectionSocket(QSqlDatabase::database(connectionName, false));
    if (socket >= 0)
        m_id = Watch::instance().arm(socket, m_milliseconds);
}

ServerDeadline::~ServerDeadline()
{
    if (m_id)
        Watch::instance().disarm(m_id);
}

void ServerDeadline::renew()
{
    if (m_id)
        Watch::instance().renew(m_id, m_milliseconds);
}

void ServerDeadline::pause()
{
    if (m_id)
        Watch::instance().pause(m_id);
}

bool ServerDeadline::expired() const
{
    return m_id && Watch::instance().fired(m_id);
}

QString ServerDeadline::message(const QString &connectionName)
{
    // Rounds up to whole seconds, so 1500 ms reads as 2.
    return QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos.")
        .arg(serverAddress(connectionName))
        .arg((serverDeadlineMs(connectionName) + 999) / 1000);
}

void ServerDeadline::cutSocket(qintptr socket)
{
    if (socket >= 0)
        shutDown(socket);
}

void ServerDeadline::forgetSocket(qintptr socket)
{
    if (socket >= 0)
        Watch::instance().forget(socket);
}

Ran execWithin(QSqlQuery &query, const QString &connectionName)
{
    const ServerDeadline deadline(connectionName);
    Ran ran;
    ran.done = query.exec();
    // Must be read while the deadline lives. A statement can finish just as it fires, so done
    // decides success.
    ran.expired = deadline.expired();
    return ran;
}

QString failureText(const QSqlQuery &query, const QString &connectionName, const Ran &ran)
{
    return ran.expired ? ServerDeadline::message(connectionName) : errorText(query);
}

void execSave(QSqlQuery &query, const QString &connectionName)
{
    const Ran ran = execWithin(query, connectionName);
    if (!ran.done)
        throw DbError(failedSaveText(failureText(query, connectionName, ran), connectionName));
}

} // namespace vellacor
