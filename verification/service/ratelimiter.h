#pragma once
// Look-ups allowed per client: a bucket of one minute's allowance per client
// address that refills continuously. Shared by the service's threads.

#include <QHash>
#include <QMutex>
#include <QString>
#include <chrono>

namespace vellacor::verification {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // perMinute 0: no limit.
    explicit RateLimiter(int perMinute) : m_perMinute(perMinute) {}

    // Takes one look-up from the client's allowance. When none is left,
    // returns false and the whole seconds after which one is.
    bool allow(const QString &client, int *retryAfterSeconds, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };
    void forgetIdleClients(Clock::time_point now);

    int m_perMinute;
    QMutex m_mutex;
    QHash<QString, Bucket> m_buckets;
};

} // namespace vellacor::verification
