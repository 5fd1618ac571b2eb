#include "servingloop.h"

#include "error.h"
#include "pipelinedsession.h"
#include "servicelog.h"

#include <QHostAddress>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellacor::verification {
namespace {

using Clock = LookupPool::Clock;
using Job = LookupPool::Job;
using Queue = PipelinedSession::Queue;

constexpr int MaxEvents = 64;
// Connections taken from the listening socket at one wake-up, so the
// clients already served are not kept waiting.
constexpr int AcceptBurst = 32;
// Out of descriptors, the listening socket rests this long.
constexpr auto AcceptRest = std::chrono::milliseconds(100);
// The loop looks for requests slow to arrive this often.
constexpr auto ArrivalCheck = std::chrono::milliseconds(200);

// The loop's own descriptors in its epoll set; the sessions go by their address.
char ListenerToken, DaemonToken, WakeToken;
// The socket context of a connection the admission counts.
char Counted;

// The serving threads: the setting, or one per two processors. On
// PostgreSQL each owns at least one of the pool's sessions.
int loopCount(const VerifierSettings &v, const LookupPool &pool)
{
    const int threads = v.threads > 0 ? v.threads : int(std::max(1u, std::thread::hardware_concurrency() / 2));
    return pool.lends() ? std::min(threads, pool.sessions()) : threads;
}

// The connections the clients may hold in all: the setting, within the
// descriptors the process may open (raised to its hard limit) less those the
// threads and the database sessions need.
unsigned clientConnections(const VerifierSettings &v, int threads)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    const long long reserve = 32 + 3LL * threads + 4LL * v.databaseSessions;
    const long long room = limit.rlim_cur == RLIM_INFINITY ? v.maxConnections : (long long)limit.rlim_cur - reserve;
    if (room >= v.maxConnections)
        return unsigned(v.maxConnections);
    const unsigned cap = unsigned(std::max(1LL, room));
    logLine(QStringLiteral("limite de descritores do processo: no máximo %1 conexões de clientes").arg(cap));
    return cap;
}

// A client's address as a key: its bytes, without the port.
std::string clientKey(const sockaddr *a)
{
    if (a->sa_family == AF_INET6) {
        const auto &ip = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
        return std::string(reinterpret_cast<const char *>(&ip), sizeof ip);
    }
    const auto &ip = reinterpret_cast<const sockaddr_in *>(a)->sin_addr;
    return std::string(reinterpret_cast<const char *>(&ip), sizeof ip);
}

const sockaddr *clientAddress(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info ? info->client_addr : nullptr;
}

MHD_socket socketOf(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : MHD_INVALID_SOCKET;
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return int(std::min<long long>(ms, 60000));
}

} // namespace

// The connections held per client address and in all, over every loop.
class Admission {
public:
    Admission(unsigned total, unsigned perClient) : m_total(total), m_perClient(perClient) {}

    bool take(const sockaddr *a)
    {
        std::lock_guard guard(m_lock);
        if (m_open >= m_total)
            return false;
        if (m_perClient > 0) {
            unsigned &held = m_byClient[clientKey(a)];
            if (held >= m_perClient)
                return false;
            ++held;
        }
        ++m_open;
        return true;
    }
    void release(const sockaddr *a)
    {
        std::lock_guard guard(m_lock);
        --m_open;
        if (m_perClient == 0)
            return;
        const auto it = m_byClient.find(clientKey(a));
        if (it != m_byClient.end() && --it->second == 0)
            m_byClient.erase(it);
    }

private:
    std::mutex m_lock;
    const unsigned m_total;
    const unsigned m_perClient;
    unsigned m_open = 0;
    std::unordered_map<std::string, unsigned> m_byClient;
};

struct ServingLoops::Shared {
    const VerifierSettings settings;
    LookupPool &pool;
    Http http;
    int listener = -1;
    unsigned connections = 0;
    std::unique_ptr<Admission> admission;
    std::vector<Loop *> loops;
    std::atomic<unsigned> nextLoop{0};

    Shared(const VerifierSettings &s, LookupPool &p, Http h) : settings(s), pool(p), http(std::move(h)) {}
    ~Shared()
    {
        if (listener >= 0)
            ::close(listener);
    }
    // A loop other than `asking` with a session free, taken in turn.
    Loop *withSessionFree(const Loop *asking);
    // The loop with the fewest connections.
    Loop *lightest();
};

class ServingLoops::Loop {
public:
    explicit Loop(Shared &shared) : m_shared(shared) {}

    ~Loop()
    {
        stop();
        // A connection still waiting for an answer another thread settled at
        // the very end would make the library abort; the process is ending,
        // and the daemon is left to it.
        if (m_daemon && m_suspended == 0)
            MHD_stop_daemon(m_daemon);
        if (m_wake >= 0)
            ::close(m_wake);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    // Sets the loop up: its epoll set, its wake-up and its daemon, in the
    // library's external mode. Throws Error.
    void open()
    {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        const Http &http = m_shared.http;
        std::vector<MHD_OptionItem> options = http.options;
        options.push_back({MHD_OPTION_CONNECTION_LIMIT, intptr_t(m_shared.connections), nullptr});
        options.push_back({MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&Loop::completed), this});
        options.push_back({MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&Loop::connectionChanged), this});
        options.push_back({MHD_OPTION_END, 0, nullptr});
        const unsigned flags =
            http.flags | MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO;
        m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Loop::onRequest, this, MHD_OPTION_ARRAY,
                                    options.data(), MHD_OPTION_END);
        const MHD_DaemonInfo *info = m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD) : nullptr;
        if (m_epoll < 0 || m_wake < 0 || !info || !watch(info->epoll_fd, EPOLLIN, &DaemonToken) ||
            !watch(m_wake, EPOLLIN, &WakeToken) || !watch(m_shared.listener, EPOLLIN | EPOLLEXCLUSIVE, &ListenerToken))
            throw Error(QStringLiteral("não foi possível iniciar o atendimento HTTP"));
    }

    void start() { m_thread = std::thread([this] { run(); }); }

    // From another thread: ends the loop, waits for it, and takes no more.
    void stop()
    {
        m_stopping = true;
        post([] {});
        if (m_thread.joinable())
            m_thread.join();
        close();
    }

    static Loop *current() { return t_current; }

    // The connections served here, or on their way here.
    int connections() const { return m_connections.load(std::memory_order_relaxed); }
    // Sessions free for look-ups, as other loops see it.
    bool hasSessionFree() const { return m_free.load(std::memory_order_relaxed) > 0; }

    // A session lent by the pool, from any thread; given back at once when
    // the loop has ended.
    void adopt(const std::shared_ptr<LookupPool::Loan> &loan)
    {
        if (!post([&] { m_loans.push_back(loan); }))
            loan->giveBack({}, true);
    }

    // Look-ups of another loop, to go on this one's sessions. Those a loop
    // that ended does not take wait at their own loop for their deadline.
    void forward(Queue &jobs)
    {
        post([&] {
            for (auto &job : jobs)
                m_foreignInbox.push_back(std::move(job));
        });
        jobs.clear();
    }

    // On this loop's thread, from a request handler.
    void lookUp(MHD_Connection *c, const std::shared_ptr<Job> &job)
    {
        job->deadline = Clock::now() + m_shared.pool.deadline();
        job->origin = this;
        job->answered = [this, c] { answered(c); };
        MHD_suspend_connection(c);
        ++m_suspended;
        m_pending.push_back(job);
        if (m_shared.pool.lends())
            m_own.push_back(job);
        else if (!m_shared.pool.submit(job))
            job->settle(std::nullopt, true);
    }

private:
    // A connection accepted, to be served by this loop.
    struct Incoming {
        int fd;
        sockaddr_storage address;
        socklen_t length;
    };

    // A session the loop drives, and whether it watches for room to write.
    struct Held {
        std::unique_ptr<PipelinedSession> session;
        bool watchingWrite = false;
    };

    // A request must arrive whole within the timeout, from the connection's
    // start (the TLS handshake included) or from the answer before it,
    // however slowly its client trickles it in: the library's own timeout
    // counts silence only. A connection past its time is shut down, and the
    // library closes it. The moments go by descriptor; the library tells of
    // a close before it closes the descriptor, so none is shut down after it
    // was reused.
    void awaitRequest(MHD_socket fd)
    {
        if (fd < 0)
            return;
        if (size_t(fd) >= m_awaiting.size())
            m_awaiting.resize(size_t(fd) + 64, Clock::time_point::max());
        m_awaiting[size_t(fd)] = Clock::now();
    }
    void requestArrived(MHD_socket fd)
    {
        if (fd >= 0 && size_t(fd) < m_awaiting.size())
            m_awaiting[size_t(fd)] = Clock::time_point::max();
    }
    void cutOffSlowRequests(Clock::time_point now)
    {
        if (now < m_nextArrivalCheck)
            return;
        m_nextArrivalCheck = now + ArrivalCheck;
        const Clock::time_point late = now - std::chrono::seconds(m_shared.settings.requestTimeoutSeconds);
        for (size_t fd = 0; fd < m_awaiting.size(); ++fd)
            if (m_awaiting[fd] < late) {
                ::shutdown(int(fd), SHUT_RDWR);
                m_awaiting[fd] = Clock::time_point::max();
            }
    }

    void run()
    {
        t_current = this;
        LogBatch log;
        epoll_event events[MaxEvents];
        while (!m_stopping) {
            int timeout = waitTimeout();
            const int logDue = LogBatch::flushIfDue();
            if (logDue >= 0 && (timeout < 0 || logDue < timeout))
                timeout = logDue;
            const int n = epoll_wait(m_epoll, events, MaxEvents, timeout);
            bool daemon = m_daemonDue || Clock::now() >= m_daemonAt;
            m_daemonDue = false;
            for (int i = 0; i < n; ++i) {
                void *token = events[i].data.ptr;
                if (token == &ListenerToken) {
                    acceptClients();
                    daemon = true;
                } else if (token == &DaemonToken) {
                    daemon = true;
                } else if (token == &WakeToken) {
                    takeInbox();
                } else {
                    sessionEvent(*static_cast<Held *>(token), events[i].events);
                }
            }
            keepDeadlines();
            if (daemon || m_daemonDue) {
                m_daemonDue = false;
                MHD_run(m_daemon);
            }
            dispatch();
            tendSessions();
            restAcceptingIfDue();
        }
        finish();
        t_current = nullptr;
    }

    // Until the first of: the daemon's next timeout, the first deadline of
    // a look-up, a session's deadline check, the end of a rest.
    int waitTimeout()
    {
        const Clock::time_point now = Clock::now();
        MHD_UNSIGNED_LONG_LONG daemonMs = 0;
        m_daemonAt = MHD_get_timeout(m_daemon, &daemonMs) == MHD_YES
                         ? now + std::chrono::milliseconds(std::min<MHD_UNSIGNED_LONG_LONG>(daemonMs, 60000))
                         : Clock::time_point::max();
        if (m_daemonDue)
            return 0;
        Clock::time_point until = std::min(m_daemonAt, m_nextArrivalCheck);
        if (!m_pending.empty())
            until = std::min(until, m_pending.front()->deadline);
        for (const auto &h : m_sessions)
            until = std::min(until, h->session->nextCheck());
        if (m_restingUntil)
            until = std::min(until, *m_restingUntil);
        return until == Clock::time_point::max() ? -1 : millisecondsUntil(until, now);
    }

    bool watch(int fd, uint32_t events, void *token)
    {
        epoll_event e{};
        e.events = events;
        e.data.ptr = token;
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) == 0;
    }

    // Runs `put` under the inbox's lock and wakes the loop, once until it
    // looks; false when the loop has ended.
    template<class Put>
    bool post(Put put)
    {
        bool wake = false;
        {
            std::lock_guard guard(m_inboxLock);
            if (m_closed)
                return false;
            put();
            wake = !m_signalled;
            m_signalled = true;
        }
        if (wake) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        }
        return true;
    }

    // What other threads sent.
    void takeInbox()
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
        std::vector<MHD_Connection *> answered;
        std::vector<std::shared_ptr<LookupPool::Loan>> loans;
        std::vector<std::shared_ptr<Job>> foreign;
        std::vector<Incoming> incoming;
        {
            std::lock_guard guard(m_inboxLock);
            m_signalled = false;
            answered.swap(m_answered);
            loans.swap(m_loans);
            foreign.swap(m_foreignInbox);
            incoming.swap(m_incoming);
        }
        for (const Incoming &in : incoming)
            add(in);
        for (MHD_Connection *c : answered)
            resume(c);
        for (auto &job : foreign)
            m_foreign.push_back(std::move(job));
        for (auto &loan : loans) {
            auto held = std::make_unique<Held>();
            held->session = std::make_unique<PipelinedSession>(std::move(loan), m_shared.pool.deadline());
            if (!m_stopping && watch(held->session->socket(), EPOLLIN, held.get()))
                m_sessions.push_back(std::move(held));
        }
    }

    // Nothing more comes in; what is still on its way goes back.
    void close()
    {
        std::vector<std::shared_ptr<LookupPool::Loan>> loans;
        std::vector<Incoming> incoming;
        {
            std::lock_guard guard(m_inboxLock);
            m_closed = true;
            loans.swap(m_loans);
            incoming.swap(m_incoming);
            m_foreignInbox.clear();
        }
        for (auto &loan : loans)
            loan->giveBack({}, true);
        for (const Incoming &in : incoming)
            refuse(in);
    }

    // A look-up of this loop's is answered: its connection goes on.
    void answered(MHD_Connection *c)
    {
        if (t_current == this)
            resume(c);
        else
            post([&] { m_answered.push_back(c); });
    }

    void resume(MHD_Connection *c)
    {
        MHD_resume_connection(c);
        --m_suspended;
        m_daemonDue = true;
    }

    void acceptClients()
    {
        for (int i = 0; i < AcceptBurst; ++i) {
            Incoming in{};
            in.length = sizeof in.address;
            in.fd = ::accept4(m_shared.listener, reinterpret_cast<sockaddr *>(&in.address), &in.length,
                              SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (in.fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    restAccepting();  // out of descriptors or memory
                return;
            }
            // Beyond the caps the connection is closed at once.
            if (!m_shared.admission->take(reinterpret_cast<const sockaddr *>(&in.address))) {
                ::close(in.fd);
                continue;
            }
            // It goes to the loop with the fewest, this one's burst counted.
            Loop *to = m_shared.lightest();
            ++to->m_connections;
            if (to == this)
                add(in);
            else if (!to->post([&] { to->m_incoming.push_back(in); }))
                to->refuse(in);
        }
    }

    void add(const Incoming &in)
    {
        const auto *a = reinterpret_cast<const sockaddr *>(&in.address);
        m_started = false;
        // The library closes the socket when it cannot take it.
        if (MHD_add_connection(m_daemon, in.fd, a, in.length) != MHD_YES && !m_started) {
            m_shared.admission->release(a);
            --m_connections;
        }
        m_daemonDue = true;
    }

    void refuse(const Incoming &in)
    {
        ::close(in.fd);
        m_shared.admission->release(reinterpret_cast<const sockaddr *>(&in.address));
        --m_connections;
    }

    void restAccepting()
    {
        if (epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_shared.listener, nullptr) == 0)
            m_restingUntil = Clock::now() + AcceptRest;
    }

    void restAcceptingIfDue()
    {
        if (m_restingUntil && Clock::now() >= *m_restingUntil &&
            watch(m_shared.listener, EPOLLIN | EPOLLEXCLUSIVE, &ListenerToken))
            m_restingUntil.reset();
    }

    void sessionEvent(Held &h, uint32_t events)
    {
        Queue again;
        if (events & (EPOLLIN | EPOLLERR | EPOLLHUP))
            h.session->receive(again);
        if (events & EPOLLOUT)
            h.session->flush();
        goAgain(again);
    }

    // Look-ups to go once more go first, each to its own queue.
    void goAgain(Queue &again)
    {
        for (auto it = again.rbegin(); it != again.rend(); ++it)
            ((*it)->origin == this ? m_own : m_foreign).push_front(std::move(*it));
    }

    // Every look-up past its deadline is answered, and the statements of
    // those at the database are cancelled.
    void keepDeadlines()
    {
        const Clock::time_point now = Clock::now();
        while (!m_pending.empty() && (m_pending.front()->deadline <= now || m_pending.front()->settled())) {
            m_pending.front()->settle(std::nullopt, true);
            m_pending.pop_front();
        }
        for (Queue *q : {&m_own, &m_foreign})
            while (!q->empty() && q->front()->settled())
                q->pop_front();
        for (const auto &h : m_sessions)
            h->session->checkDeadline(now);
        cutOffSlowRequests(now);
    }

    // The look-ups waiting go to this loop's sessions; when none is free,
    // to another loop's; when no session reaches the database, they are
    // answered as unavailable. Otherwise they wait, within their deadline.
    void dispatch()
    {
        if (m_own.empty() && m_foreign.empty())
            return;
        bool usable = false;
        for (const auto &h : m_sessions) {
            if (!h->session->usable())
                continue;
            usable = true;
            h->session->send(m_foreign);
            h->session->send(m_own);
        }
        if (usable || m_own.empty())
            return;
        if (Loop *other = m_shared.withSessionFree(this))
            other->forward(m_own);
        else if (!m_shared.pool.reachable())
            for (; !m_own.empty(); m_own.pop_front())
                m_own.front()->settle(std::nullopt, true);
    }

    // Sessions that broke go back to their keepers, who open them again,
    // and their look-ups go once more; the others are watched for room to
    // write as they need it.
    void tendSessions()
    {
        bool lost = false;
        for (const auto &h : m_sessions) {
            if (h->session->broken()) {
                lost = true;
            } else if (h->session->wantsWrite() != h->watchingWrite) {
                h->watchingWrite = h->session->wantsWrite();
                epoll_event e{};
                e.events = EPOLLIN | (h->watchingWrite ? EPOLLOUT : 0u);
                e.data.ptr = h.get();
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, h->session->socket(), &e);
            }
        }
        if (lost) {
            Queue again;
            for (auto &h : m_sessions)
                if (h->session->broken()) {
                    epoll_ctl(m_epoll, EPOLL_CTL_DEL, h->session->socket(), nullptr);
                    h->session->hand(again);
                    h.reset();
                }
            m_sessions.erase(std::remove(m_sessions.begin(), m_sessions.end(), nullptr), m_sessions.end());
            goAgain(again);
            dispatch();
        }
        int free = 0;
        for (const auto &h : m_sessions)
            free += h->session->usable() && !h->session->full();
        m_free.store(free, std::memory_order_relaxed);
    }

    // The loop ends: its look-ups are answered as unavailable, the answers
    // sent as far as the clients take them, and its sessions go back.
    void finish()
    {
        m_free.store(0, std::memory_order_relaxed);
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_shared.listener, nullptr);
        for (; !m_pending.empty(); m_pending.pop_front())
            m_pending.front()->settle(std::nullopt, true);
        // Answers another thread settled come through the inbox.
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
        takeInbox();
        while (m_suspended > 0 && Clock::now() < until) {
            epoll_event e;
            epoll_wait(m_epoll, &e, 1, 10);
            takeInbox();
        }
        MHD_run(m_daemon);
        for (const auto &h : m_sessions)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, h->session->socket(), nullptr);
        m_sessions.clear();
        m_own.clear();
        m_foreign.clear();
    }

    // The library's handlers, around the HTTP side's.
    static MHD_Result onRequest(void *cls, MHD_Connection *c, const char *url, const char *method,
                                const char *version, const char *data, size_t *size, void **context)
    {
        auto *self = static_cast<Loop *>(cls);
        if (!*context)  // the headers have arrived
            self->requestArrived(socketOf(c));
        const Http &http = self->m_shared.http;
        return http.request(http.cls, c, url, method, version, data, size, context);
    }

    static void completed(void *cls, MHD_Connection *c, void **context, MHD_RequestTerminationCode code)
    {
        auto *self = static_cast<Loop *>(cls);
        const Http &http = self->m_shared.http;
        http.completed(http.cls, c, context, code);
        self->awaitRequest(socketOf(c));  // the next one
    }

    static void connectionChanged(void *cls, MHD_Connection *c, void **socketContext,
                                  MHD_ConnectionNotificationCode code)
    {
        auto *self = static_cast<Loop *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            self->m_started = true;
            *socketContext = &Counted;
            self->awaitRequest(socketOf(c));
            return;
        }
        self->requestArrived(socketOf(c));
        if (*socketContext == &Counted) {
            if (const sockaddr *a = clientAddress(c))
                self->m_shared.admission->release(a);
            --self->m_connections;
        }
        *socketContext = nullptr;
    }

    static inline thread_local Loop *t_current = nullptr;

    Shared &m_shared;
    MHD_Daemon *m_daemon = nullptr;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_free{0};

    // From other threads, under the inbox's lock.
    std::mutex m_inboxLock;
    bool m_signalled = false;
    bool m_closed = false;
    std::vector<MHD_Connection *> m_answered;
    std::vector<std::shared_ptr<LookupPool::Loan>> m_loans;
    std::vector<std::shared_ptr<Job>> m_foreignInbox;
    std::vector<Incoming> m_incoming;

    // The loop's own.
    std::vector<std::unique_ptr<Held>> m_sessions;
    Queue m_own;      // this loop's look-ups, to send
    Queue m_foreign;  // other loops' look-ups, to send
    Queue m_pending;  // this loop's look-ups not answered, in the order of their deadlines
    int m_suspended = 0;
    bool m_daemonDue = false;  // connections resumed or added: the daemon has work
    Clock::time_point m_daemonAt = Clock::time_point::max();  // the daemon's next timeout
    bool m_started = false;    // the daemon took the connection just added
    std::optional<Clock::time_point> m_restingUntil;
    std::vector<Clock::time_point> m_awaiting;  // by descriptor: since when a request is awaited
    Clock::time_point m_nextArrivalCheck;
};

ServingLoops::Loop *ServingLoops::Shared::withSessionFree(const Loop *asking)
{
    const size_t n = loops.size();
    const unsigned first = nextLoop.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
        Loop *loop = loops[(first + i) % n];
        if (loop != asking && loop->hasSessionFree())
            return loop;
    }
    return nullptr;
}

ServingLoops::Loop *ServingLoops::Shared::lightest()
{
    Loop *best = loops.front();
    for (Loop *loop : loops)
        if (loop->connections() < best->connections())
            best = loop;
    return best;
}

ServingLoops::ServingLoops(const VerifierSettings &settings, LookupPool &pool, Http http)
    : m_shared(std::make_unique<Shared>(settings, pool, std::move(http)))
{
}

ServingLoops::~ServingLoops()
{
    stop();
    m_loops.clear();  // the daemons close their connections
}

quint16 ServingLoops::listen()
{
    const VerifierSettings &s = m_shared->settings;
    QHostAddress address;
    if (!address.setAddress(s.listen))
        throw Error(QStringLiteral("verifier/listen não é um endereço IP"));
    sockaddr_storage sa{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(quint16(s.port));
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        length = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(quint16(s.port));
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0) {
        m_shared->listener = fd;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (v6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), length) != 0 || ::listen(fd, 511) != 0)
        throw Error(QStringLiteral("não foi possível escutar em %1:%2").arg(s.listen).arg(s.port));
    length = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length);
    const quint16 port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port
                                  : reinterpret_cast<sockaddr_in *>(&sa)->sin_port);

    const int loops = loopCount(s, m_shared->pool);
    m_shared->connections = clientConnections(s, loops);
    // Behind a proxy every connection comes from the proxy.
    m_shared->admission = std::make_unique<Admission>(m_shared->connections,
                                                      s.trustProxy ? 0u : unsigned(s.connectionsPerClient));
    for (int i = 0; i < loops; ++i) {
        m_loops.push_back(std::make_unique<Loop>(*m_shared));
        m_loops.back()->open();
        m_shared->loops.push_back(m_loops.back().get());
    }
    return port;
}

void ServingLoops::start()
{
    for (auto &loop : m_loops)
        loop->start();
}

// The loops are set before the pool starts and stay until the end.
void ServingLoops::lend(int session, const std::shared_ptr<LookupPool::Loan> &loan)
{
    m_loops[size_t(session) % m_loops.size()]->adopt(loan);
}

void ServingLoops::stop()
{
    for (auto &loop : m_loops)
        loop->stop();
}

void ServingLoops::lookUp(MHD_Connection *connection, const std::shared_ptr<LookupPool::Job> &job)
{
    Loop::current()->lookUp(connection, job);
}

} // namespace vellacor::verification
