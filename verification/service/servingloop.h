#pragma once
// The serving loops of the verification service. Each loop is one thread
// with one event loop: it accepts connections from the shared listening
// socket (within a cap per client address and in all), serves them with a
// libmicrohttpd daemon of its own driven from that loop, and, on
// PostgreSQL, owns its share of the pool's sessions, whose sockets it
// watches beside the clients'. A look-up thus goes from the request to the
// database and its answer back to the client on one thread, and under load
// one wake-up serves many. A loop without a session free sends its look-ups
// to one that has. On SQLite and Oracle the look-ups go to the pool's
// queue, and their answers come back to the loop that asked.
//
// Every look-up has a deadline, kept by the loop that asked: when it passes,
// the client gets the unavailable answer, whatever the database does.

#include "lookuppool.h"
#include "settings.h"

#include <QtGlobal>
#include <memory>
#include <microhttpd.h>
#include <vector>

namespace vellacor::verification {

class ServingLoops {
public:
    // What the HTTP side gives the daemon of every loop.
    struct Http {
        MHD_AccessHandlerCallback request = nullptr;
        MHD_RequestCompletedCallback completed = nullptr;
        void *cls = nullptr;
        unsigned flags = 0;                   // MHD_USE_TLS and the like
        std::vector<MHD_OptionItem> options;  // TLS, timeouts, memory; no MHD_OPTION_END
    };

    ServingLoops(const VerifierSettings &settings, LookupPool &pool, Http http);
    ~ServingLoops();
    ServingLoops(const ServingLoops &) = delete;
    ServingLoops &operator=(const ServingLoops &) = delete;

    // Opens the listening socket and the loops' daemons; returns the port
    // listened on. Throws Error naming what failed.
    quint16 listen();
    // Starts the loops' threads.
    void start();
    // Takes a database session the pool lends (from any thread).
    void lend(int session, const std::shared_ptr<LookupPool::Loan> &loan);
    // Takes no more connections, answers every pending look-up as
    // unavailable, gives the sessions back and ends the loops.
    void stop();

    // From a request handler, on its loop: the connection waits until `job`
    // is answered, then the library calls the handler again.
    static void lookUp(MHD_Connection *connection, const std::shared_ptr<LookupPool::Job> &job);

    class Loop;

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    std::vector<std::unique_ptr<Loop>> m_loops;
};

} // namespace vellacor::verification
