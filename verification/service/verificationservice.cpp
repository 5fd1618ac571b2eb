#include "verificationservice.h"

#include "error.h"
#include "servicelog.h"
#include "verificationcode.h"
#include "verificationpages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <microhttpd.h>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace vellacor::verification {
namespace {

// A request may hold at most this much (request line and headers).
constexpr size_t MaxRequestBytes = 16 * 1024;
// TLS 1.2 and 1.3 with forward-secret key exchanges and AEAD ciphers only.
constexpr const char *TlsPriorities =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-RSA:-AES-128-CBC:-AES-256-CBC:"
    "-CAMELLIA-128-CBC:-CAMELLIA-256-CBC:-3DES-CBC:-ARCFOUR-128:%SERVER_PRECEDENCE";

DatabaseSettings readOnlyAccount(const Settings &s)
{
    DatabaseSettings db = s.database;
    if (!s.verifier.user.isEmpty()) {
        db.user = s.verifier.user;
        db.password = s.verifier.password;
    }
    db.readOnly = true;
    return db;
}

struct TlsFiles {
    QByteArray certificate;  // PEM, the chain
    QByteArray key;          // PEM
};

// Read here, so a certificate that cannot be used stops the start with its message.
TlsFiles tlsFiles(const VerifierSettings &v)
{
    QFile certFile(v.certificate), keyFile(v.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("o certificado ou a chave TLS não pôde ser lido"));
    TlsFiles files{certFile.readAll(), keyFile.readAll()};
    const bool keyRead = !QSslKey(files.key, QSsl::Rsa, QSsl::Pem).isNull() ||
                         !QSslKey(files.key, QSsl::Ec, QSsl::Pem).isNull();
    if (QSslCertificate::fromData(files.certificate, QSsl::Pem).isEmpty() || !keyRead)
        throw Error(QStringLiteral("o certificado ou a chave TLS é inválido"));
    return files;
}

// The serving threads never wait on the database, so half the processors
// keep up with it, and leave the other half to the database sessions.
int servingThreads(const VerifierSettings &v)
{
    return v.threads > 0 ? v.threads : int(std::max(1u, std::thread::hardware_concurrency() / 2));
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

// What the headers say about how the request is framed.
struct Framing {
    int lengths = 0;
    bool chunked = false;
    bool host = false;
    bool oddName = false;  // a name with blanks in it ("Content-Length :")
};

MHD_Result noteFraming(void *cls, MHD_ValueKind, const char *key, const char *)
{
    auto *f = static_cast<Framing *>(cls);
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        ++f->lengths;
    else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0)
        f->chunked = true;
    else if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0)
        f->host = true;
    if (std::strpbrk(key, " \t"))
        f->oddName = true;
    return MHD_YES;
}

// A request whose extent could be read two ways (the shapes of request
// smuggling behind a proxy), or an HTTP/1.1 request without its Host, is
// refused.
bool framingIsClear(MHD_Connection *c, const char *version)
{
    Framing f;
    MHD_get_connection_values(c, MHD_HEADER_KIND, &noteFraming, &f);
    if (f.lengths > 1 || (f.chunked && f.lengths > 0) || f.oddName)
        return false;
    return f.host || std::strcmp(version, MHD_HTTP_VERSION_1_1) != 0;
}

QString remoteAddress(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr *a = info->client_addr;
    if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

enum class Route { Page, Api, Style, None };

Route routeOf(const char *url)
{
    if (std::strcmp(url, "/") == 0 || std::strcmp(url, "/validar") == 0)
        return Route::Page;
    if (std::strcmp(url, "/api/validar") == 0)
        return Route::Api;
    if (std::strcmp(url, "/estilo.css") == 0)
        return Route::Style;
    return Route::None;
}

// A request must arrive whole within the timeout, from the connection's
// start (the TLS handshake included) or from the answer before it, however
// slowly its client trickles it in: the library's own timeout counts silence
// only. A connection past its time is shut down, and the library closes it.
class ArrivalDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit ArrivalDeadline(int seconds) : m_limit(seconds), m_thread([this] { watch(); }) {}
    ~ArrivalDeadline()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_stopping.notify_all();
        m_thread.join();
    }

    // The connection waits for a request: opened, or its last one answered.
    void waiting(MHD_socket fd)
    {
        std::lock_guard guard(m_lock);
        m_since[fd] = Clock::now();
    }
    // Its request has arrived, or it is closed: nothing to time.
    void done(MHD_socket fd)
    {
        std::lock_guard guard(m_lock);
        m_since.erase(fd);
    }

private:
    void watch()
    {
        std::unique_lock lock(m_lock);
        while (!m_stopping.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop; })) {
            const Clock::time_point late = Clock::now() - m_limit;
            // Under the lock: the library tells of a close before it closes
            // the descriptor, so none is shut down after it was reused.
            for (auto it = m_since.begin(); it != m_since.end();) {
                if (it->second < late) {
                    ::shutdown(it->first, SHUT_RDWR);
                    it = m_since.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_lock;
    std::condition_variable m_stopping;
    bool m_stop = false;
    std::unordered_map<MHD_socket, Clock::time_point> m_since;
    std::thread m_thread;
};

MHD_socket socketOf(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : MHD_INVALID_SOCKET;
}

// One request being answered: set when a look-up goes to the database.
struct Request {
    bool json = false;
    QElapsedTimer timer;
    std::shared_ptr<LookupPool::Job> job;
};

} // namespace

class VerificationService::Server {
public:
    Server(const Settings &settings, RateLimiter &limiter, LookupPool &pool)
        : m_settings(settings.verifier), m_limiter(limiter), m_pool(pool), m_arrival(settings.verifier.requestTimeoutSeconds)
    {
        m_tls = !m_settings.certificate.isEmpty();
        if (m_tls)
            m_tlsFiles = tlsFiles(m_settings);
        m_style = fixed(200, styleSheet(), "text/css");
        m_form = fixed(200, htmlPage({}), "text/html; charset=utf-8");
        m_notFound = fixed(404, notice(QStringLiteral("Página não encontrada"),
                                       QStringLiteral("O endereço pedido não existe neste serviço.")),
                           "text/html; charset=utf-8");
        m_wrongMethod = fixed(405, notice(QStringLiteral("Método não permitido"),
                                          QStringLiteral("Este endereço só atende GET e HEAD.")),
                              "text/html; charset=utf-8");
        MHD_add_response_header(m_wrongMethod.response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        m_unclear = fixed(400, notice(QStringLiteral("Requisição inválida"),
                                      QStringLiteral("O pedido não pôde ser lido.")),
                          "text/html; charset=utf-8");
        MHD_add_response_header(m_unclear.response, MHD_HTTP_HEADER_CONNECTION, "close");
    }

    ~Server()
    {
        if (m_daemon)
            MHD_stop_daemon(m_daemon);
        for (const Fixed *f : {&m_style, &m_form, &m_notFound, &m_wrongMethod, &m_unclear})
            MHD_destroy_response(f->response);
    }

    quint16 start()
    {
        QHostAddress address;
        if (!address.setAddress(m_settings.listen))
            throw Error(QStringLiteral("verifier/listen não é um endereço IP"));
        sockaddr_storage sa{};
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        if (v6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(quint16(m_settings.port));
            const Q_IPV6ADDR ip = address.toIPv6Address();
            std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&sa);
            a->sin_family = AF_INET;
            a->sin_port = htons(quint16(m_settings.port));
            a->sin_addr.s_addr = htonl(address.toIPv4Address());
        }
        const int threads = servingThreads(m_settings);
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO;
        if (v6)
            flags |= MHD_USE_IPv6;
        if (m_tls)
            flags |= MHD_USE_TLS;
        std::vector<MHD_OptionItem> options{
            {MHD_OPTION_SOCK_ADDR, 0, &sa},
            {MHD_OPTION_THREAD_POOL_SIZE, threads, nullptr},
            {MHD_OPTION_CONNECTION_LIMIT, intptr_t(clientConnections(m_settings, threads)), nullptr},
            // Behind a proxy every connection comes from the proxy.
            {MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_settings.trustProxy ? 0 : m_settings.connectionsPerClient, nullptr},
            {MHD_OPTION_CONNECTION_TIMEOUT, m_settings.requestTimeoutSeconds, nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(MaxRequestBytes), nullptr},
            {MHD_OPTION_LISTEN_BACKLOG_SIZE, 511, nullptr},
                        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&Server::completed), this},
            {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&Server::connectionChanged), this},
        };
        if (m_tls) {
            options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(m_tlsFiles.certificate.constData())});
            options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(m_tlsFiles.key.constData())});
            options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(TlsPriorities)});
        }
        options.push_back({MHD_OPTION_END, 0, nullptr});
        m_daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Server::onRequest, this, MHD_OPTION_ARRAY,
                                    options.data(), MHD_OPTION_END);
        if (!m_daemon)
            throw Error(QStringLiteral("não foi possível escutar em %1:%2").arg(m_settings.listen).arg(m_settings.port));
        const MHD_DaemonInfo *info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
        return info ? info->port : quint16(m_settings.port);
    }

    // Takes no more connections; those open are answered until the daemon stops.
    void quiesce()
    {
        if (m_daemon) {
            const MHD_socket listener = MHD_quiesce_daemon(m_daemon);
            if (listener != MHD_INVALID_SOCKET)
                ::close(listener);
        }
    }

private:
    // An answer made once and sent to every client that asks for it.
    struct Fixed {
        unsigned status = 200;
        MHD_Response *response = nullptr;
    };

    Fixed fixed(unsigned status, const QByteArray &body, const char *type)
    {
        return {status, response(body, type)};
    }

    MHD_Response *response(const QByteArray &body, const char *type)
    {
        MHD_Response *r = MHD_create_response_from_buffer(size_t(body.size()), const_cast<char *>(body.constData()),
                                                          MHD_RESPMEM_MUST_COPY);
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        MHD_add_response_header(r, "Content-Security-Policy",
                                "default-src 'none'; style-src 'self'; form-action 'self'; "
                                "frame-ancestors 'none'; base-uri 'none'");
        MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(r, "X-Frame-Options", "DENY");
        MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
        if (m_tls)
            MHD_add_response_header(r, MHD_HTTP_HEADER_STRICT_TRANSPORT_SECURITY, "max-age=31536000");
        return r;
    }

    static MHD_Result send(MHD_Connection *c, const Fixed &f)
    {
        return MHD_queue_response(c, f.status, f.response);
    }

    // The first call comes with the headers alone: a request refused by its
    // headers is answered there (and its connection closed); any other is
    // answered once it has arrived whole, which keeps its connection open.
    static MHD_Result onRequest(void *cls, MHD_Connection *c, const char *url, const char *method,
                                const char *version, const char *, size_t *uploadSize, void **context)
    {
        auto *self = static_cast<Server *>(cls);
        if (!*context) {
            self->m_arrival.done(socketOf(c));
            if (!framingIsClear(c, version))
                return send(c, self->m_unclear);
            *context = &Arrived;
            return MHD_YES;
        }
        if (*uploadSize) {
            *uploadSize = 0;  // a body is never read
            return MHD_YES;
        }
        if (*context == &Arrived)
            return self->route(c, url, method, context);
        return self->answerLookup(c, *static_cast<Request *>(*context));
    }

    static void completed(void *cls, MHD_Connection *c, void **context, MHD_RequestTerminationCode)
    {
        if (*context != &Arrived)
            delete static_cast<Request *>(*context);
        *context = nullptr;
        static_cast<Server *>(cls)->m_arrival.waiting(socketOf(c));  // for the next request
    }

    static void connectionChanged(void *cls, MHD_Connection *c, void **, MHD_ConnectionNotificationCode code)
    {
        auto *self = static_cast<Server *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            self->m_arrival.waiting(socketOf(c));
        else
            self->m_arrival.done(socketOf(c));
    }

    // The context of a request whose headers have arrived.
    static inline char Arrived = 0;

    MHD_Result route(MHD_Connection *c, const char *url, const char *method, void **context)
    {
        const Route route = routeOf(url);
        if (route == Route::None)
            return send(c, m_notFound);
        if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
            return send(c, m_wrongMethod);
        if (route == Route::Style)
            return send(c, m_style);

        auto request = std::make_unique<Request>();
        request->json = route == Route::Api;
        request->timer.start();
        const char *asked = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "codigo");
        const QString typed = asked ? QString::fromUtf8(asked) : QString();
        if (typed.isEmpty() && !request->json) {
            log(*request, LookupOutcome::Form);
            return send(c, m_form);
        }
        LookupOutcome outcome;
        outcome.kind = LookupOutcome::NotFound;
        if (!typed.isEmpty() && !m_limiter.allow(clientOf(c), &outcome.retryAfterSeconds)) {
            outcome.kind = LookupOutcome::Limited;
            return answer(c, *request, outcome);
        }
        const ParsedCode code = parse(typed);
        if (code.check == CodeCheck::Mistyped)
            outcome.kind = LookupOutcome::Mistyped;
        if (code.check != CodeCheck::Valid)
            return answer(c, *request, outcome);

        // To the database: the connection waits, its thread serves others.
        request->job = std::make_shared<LookupPool::Job>();
        request->job->code = code.code;
        request->job->answered = [c] { MHD_resume_connection(c); };
        *context = request.release();
        Request &pending = *static_cast<Request *>(*context);
        MHD_suspend_connection(c);
        if (!m_pool.submit(pending.job)) {
            pending.job->unavailable = true;
            MHD_resume_connection(c);
        }
        return MHD_YES;
    }

    MHD_Result answerLookup(MHD_Connection *c, Request &request)
    {
        const LookupPool::Job &job = *request.job;
        LookupOutcome outcome;
        outcome.code = job.code;
        if (job.unavailable) {
            outcome.kind = LookupOutcome::Unavailable;
        } else if (job.found) {
            outcome.kind = job.found->cancelled() ? LookupOutcome::Cancelled : LookupOutcome::Valid;
            outcome.record = job.found;
        } else {
            outcome.kind = LookupOutcome::NotFound;
        }
        return answer(c, request, outcome);
    }

    MHD_Result answer(MHD_Connection *c, const Request &request, LookupOutcome &outcome)
    {
        if (outcome.kind == LookupOutcome::Unavailable)
            outcome.retryAfterSeconds = m_settings.retrySeconds;
        MHD_Response *r = request.json ? response(jsonAnswer(outcome), "application/json")
                                       : response(htmlPage(outcome), "text/html; charset=utf-8");
        if (outcome.kind == LookupOutcome::Limited || outcome.kind == LookupOutcome::Unavailable)
            MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER, QByteArray::number(outcome.retryAfterSeconds).constData());
        log(request, outcome.kind);
        const MHD_Result queued = MHD_queue_response(c, unsigned(httpStatus(outcome)), r);
        MHD_destroy_response(r);
        return queued;
    }

    // One line per look-up: the kind of answer and its time, never a code,
    // a name or an address.
    static void log(const Request &request, LookupOutcome::Kind kind)
    {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%s %s %.1f ms", request.json ? "api" : "pagina",
                                    outcomeName(kind), double(request.timer.nsecsElapsed()) / 1e6);
        logLine(QByteArray(line, std::clamp(n, 0, int(sizeof line) - 1)));
    }

    QString clientOf(MHD_Connection *c) const
    {
        if (m_settings.trustProxy) {
            // The proxy appends the address it saw; earlier entries are the client's word.
            const char *forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
            if (forwarded && *forwarded)
                return QString::fromLatin1(QByteArray(forwarded).split(',').last().trimmed());
        }
        return remoteAddress(c);
    }

    VerifierSettings m_settings;
    RateLimiter &m_limiter;
    LookupPool &m_pool;
    bool m_tls = false;
    TlsFiles m_tlsFiles;
    ArrivalDeadline m_arrival;
    MHD_Daemon *m_daemon = nullptr;
    Fixed m_style, m_form, m_notFound, m_wrongMethod, m_unclear;
};

VerificationService::VerificationService(const Settings &settings)
    : m_settings(settings), m_limiter(settings.verifier.lookupsPerMinute)
{
}

VerificationService::~VerificationService()
{
    stop();
}

quint16 VerificationService::start()
{
    m_pool = std::make_unique<LookupPool>(readOnlyAccount(m_settings), m_settings.verifier);
    m_server = std::make_unique<Server>(m_settings, m_limiter, *m_pool);
    m_pool->start();
    return m_server->start();
}

bool VerificationService::stop()
{
    if (m_server)
        m_server->quiesce();
    const bool ended = !m_pool || m_pool->stop(std::chrono::milliseconds(1000));
    m_server.reset();
    m_pool.reset();
    return ended;
}

} // namespace vellacor::verification
