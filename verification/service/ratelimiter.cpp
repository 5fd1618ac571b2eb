#include "ratelimiter.h"

#include <cmath>

namespace vellacor::verification {

namespace {
// Once the table holds more clients than this, a look-up forgets those whose
// bucket is full again (a full bucket is what a new client starts with), so
// the table holds at most this many plus the clients of the last minute.
constexpr qsizetype PruneAbove = 10000;
} // namespace

bool RateLimiter::allow(const QString &client, int *retryAfterSeconds, Clock::time_point now)
{
    if (m_perMinute <= 0)
        return true;
    const double perSecond = m_perMinute / 60.0;
    QMutexLocker lock(&m_mutex);
    if (m_buckets.size() > PruneAbove)
        forgetIdleClients(now);
    auto it = m_buckets.find(client);
    if (it == m_buckets.end())
        it = m_buckets.insert(client, {double(m_perMinute), now});
    Bucket &b = *it;
    const double elapsed = std::chrono::duration<double>(now - b.updated).count();
    b.tokens = std::min<double>(m_perMinute, b.tokens + elapsed * perSecond);
    b.updated = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    if (retryAfterSeconds)
        *retryAfterSeconds = std::max(1, int(std::ceil((1 - b.tokens) / perSecond)));
    return false;
}

void RateLimiter::forgetIdleClients(Clock::time_point now)
{
    const double perSecond = m_perMinute / 60.0;
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        const double elapsed = std::chrono::duration<double>(now - it->updated).count();
        if (it->tokens + elapsed * perSecond >= m_perMinute)
            it = m_buckets.erase(it);
        else
            ++it;
    }
}

} // namespace vellacor::verification
