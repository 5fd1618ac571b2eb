#pragma once
// A PostgreSQL session lent to a serving loop, driven without ever blocking:
// the look-ups waiting go down it as a pipeline with one sync point, while
// the answers of those sent before are still coming back, so that under
// load one round trip carries many look-ups. A look-up that fails goes once
// more (a failed one aborts the rest of its pipeline, which goes again as
// it was); the statement of one past its deadline is cancelled, and a
// session still held a deadline after that is given up.

#include "lookuppool.h"

#include <QString>
#include <chrono>
#include <deque>
#include <memory>

struct pg_result;

namespace vellacor::verification {

class PipelinedSession {
public:
    using Job = LookupPool::Job;
    using Clock = LookupPool::Clock;
    using Queue = std::deque<std::shared_ptr<Job>>;

    // At most this many look-ups are at the server at once.
    static constexpr size_t Depth = 128;

    PipelinedSession(std::shared_ptr<LookupPool::Loan> loan, std::chrono::seconds deadline);
    // Gives the loan back, saying why when the session broke.
    ~PipelinedSession();
    PipelinedSession(const PipelinedSession &) = delete;
    PipelinedSession &operator=(const PipelinedSession &) = delete;

    int socket() const;
    // Live, and not held by a look-up past its deadline.
    bool usable() const { return !m_broken && !held(); }
    bool full() const { return m_out.size() >= Depth; }
    bool broken() const { return m_broken; }
    const QString &failure() const { return m_failure; }
    // Output the socket would not take yet.
    bool wantsWrite() const { return m_wantsWrite; }

    // Sends look-ups from the front of `waiting` while there is room.
    void send(Queue &waiting);
    // Reads what has come back and answers the look-ups it completes; those
    // to go once more are added to `again`, in their order.
    void receive(Queue &again);
    // Sends what the socket would not take before.
    void flush();
    // When `checkDeadline` has something to do.
    Clock::time_point nextCheck() const;
    // Cancels the statement of the look-up at the server once it is past its
    // deadline; gives the session up when that did not free it in time.
    void checkDeadline(Clock::time_point now);
    // After it broke: the look-ups it held, to go once more (added to
    // `again`) or, if they went twice, answered as unavailable.
    void hand(Queue &again);

private:
    struct Sent {
        std::shared_ptr<Job> job;
        quint64 number;
        bool last;  // the end of its pipeline: its sync point follows
    };
    enum class Next { Result, End, Sync };

    bool held() const { return !m_out.empty() && m_out.front().number == m_cancelled; }
    void fail(const QString &why);
    void answer(const std::shared_ptr<Job> &job, ::pg_result *result, Queue &again);
    QString lastError() const;

    std::shared_ptr<LookupPool::Loan> m_loan;
    ::pg_conn *m_pg;
    std::chrono::seconds m_deadline;
    std::deque<Sent> m_out;  // sent, in the order the answers come
    Next m_next = Next::Result;
    quint64 m_sent = 0;
    quint64 m_cancelled = 0;  // the look-up whose statement was cancelled (0: none)
    Clock::time_point m_cancelledAt;
    bool m_answeredAny = false;
    bool m_broken = false;
    bool m_wantsWrite = false;
    QString m_failure;
};

// A look-up that failed: once more (added to `again`) if it went only
// once, otherwise answered as unavailable, and the reason logged.
void tryAgainOrFail(const std::shared_ptr<LookupPool::Job> &job, const QString &why, PipelinedSession::Queue &again);

} // namespace vellacor::verification
