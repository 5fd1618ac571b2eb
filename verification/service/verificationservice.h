#pragma once
// The verification service: a small HTTP server answering look-ups of the
// print register by verification code, as pages for people and as JSON for
// other systems. GNU libmicrohttpd serves the connections on a few threads
// (with a cap per client address and in all, and deadlines on every
// connection); the look-ups go to a fixed pool of database sessions. The
// service keeps no state but the rate limit, so several instances may serve
// one database.

#include "lookuppool.h"
#include "ratelimiter.h"
#include "settings.h"

#include <memory>

struct MHD_Daemon;

namespace vellacor::verification {

class VerificationService {
public:
    explicit VerificationService(const Settings &settings);
    ~VerificationService();
    VerificationService(const VerificationService &) = delete;
    VerificationService &operator=(const VerificationService &) = delete;

    // Opens the port and starts the threads; returns the port listened on.
    // Throws Error naming what failed.
    quint16 start();
    // Answers what is pending and stops; false when a database session is
    // still held (its thread is left to the end of the process).
    bool stop();

    class Server;

private:
    Settings m_settings;
    RateLimiter m_limiter;
    std::unique_ptr<LookupPool> m_pool;
    std::unique_ptr<Server> m_server;
};

} // namespace vellacor::verification
