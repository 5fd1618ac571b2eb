#pragma once
// The verification service: a small HTTP server answering look-ups of the
// print register by verification code, as pages for people and as JSON for
// other systems. Several threads share one listening port (each with its own
// database connection); the service keeps no state but the rate limit, so
// several instances may serve one database.

#include "ratelimiter.h"
#include "settings.h"

#include <QList>
#include <QThread>

namespace vellacor::verification {

class VerificationService {
public:
    explicit VerificationService(const Settings &settings);
    ~VerificationService();

    // Opens the port and starts the threads; returns the port listened on.
    // Throws Error naming what failed.
    quint16 start();
    void stop();

private:
    Settings m_settings;
    RateLimiter m_limiter;
    QList<QThread *> m_workers;
};

} // namespace vellacor::verification
