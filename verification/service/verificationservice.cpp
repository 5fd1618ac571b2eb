/*
 * Answers HTTP look-ups of verification codes, from the framing of the request to the response
 * sent and the line logged. The first callback checks the headers; once the request has arrived
 * whole, route() sends a fixed answer, refuses the code, or hands a job to the database pool. When
 * the job is done the same callback runs again with the Request as its context, and answerLookup()
 * turns the result into a page or JSON. VerificationService owns the pool and the Server, whose
 * loops use that pool, so the loops are stopped first and the pool is destroyed last.
 */
#include "verificationservice.h"

#include "error.h"
#include "servicelog.h"
#include "servingloop.h"
#include "verificationcode.h"
#include "verificationpages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <algorithm>
#include <cstring>
#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

namespace vellacor::verification {
namespace {

// A request may hold at most this much (request line and headers).
constexpr size_t MaxRequestBytes = 16 * 1024;
// TLS 1.2 and 1.3 with forward-secret key exchanges and AEAD ciphers only.
constexpr const char *TlsPriorities =
    "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-RSA:-AES-128-CBC:-AES-256-CBC:"
    "-CAMELLIA-128-CBC:-CAMELLIA-256-CBC:-3DES-CBC:-ARCFOUR-128:%SERVER_PRECEDENCE";

// Without an account of its own the verifier uses the main one, and the password in its settings
// is then ignored.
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
    // QSslKey must be told the algorithm, so the key is tried as RSA and then as EC; a key of
    // another kind ends in the error below.
    const bool keyRead = !QSslKey(files.key, QSsl::Rsa, QSsl::Pem).isNull() ||
                         !QSslKey(files.key, QSsl::Ec, QSsl::Pem).isNull();
    // fromData() gives an empty list for bytes that hold no certificate, which catches a file that
    // opens but has the wrong content.
    if (QSslCertificate::fromData(files.certificate, QSsl::Pem).isEmpty() || !keyRead)
        throw Error(QStringLiteral("o certificado ou a chave TLS é inválido"));
    return files;
}

// What the headers say about how the request is framed.
struct Framing {
    int lengths = 0;
    bool chunked = false;
    bool host = false;
    bool oddName = false;  // a name with blanks in it ("Content-Length :")
};

// Called by libmicrohttpd for each header; header names compare without regard to case.
// Content-Length is counted rather than flagged because two of them make the framing unclear even
// when their values agree.
MHD_Result noteFraming(void *cls, MHD_ValueKind, const char *key, const char *)
{
    auto *f = static_cast<Framing *>(cls);
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        ++f->lengths;
    else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0)
        f->chunked = true;
    else if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0)
        f->host = true;
    // "Content-Length " with a trailing blank does not match the comparisons above, so it would go
    // unnoticed without this.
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
    // For example, Content-Length twice gives lengths 2, and Content-Length beside
    // Transfer-Encoding gives chunked with lengths 1; both are refused.
    if (f.lengths > 1 || (f.chunked && f.lengths > 0) || f.oddName)
        return false;
    // A missing Host is accepted from HTTP/1.0, which does not require it.
    return f.host || std::strcmp(version, MHD_HTTP_VERSION_1_1) != 0;
}

QString remoteAddress(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    // Sized for IPv6, which also holds any IPv4 text; zeroed, so a failed inet_ntop() leaves an
    // empty string.
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr *a = info->client_addr;
    if (a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

enum class Route { Page, Api, Style, None };

// Paths match exactly and by case, so "/validar/" is Route::None. The query string is not part of
// url; libmicrohttpd passes its arguments separately.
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

// One request being answered: set when a look-up goes to the database.
struct Request {
    bool json = false;
    // Started in route(), so the logged time includes the wait for the database.
    QElapsedTimer timer;
    // Null until a look-up is handed over; answerLookup() relies on it being set.
    std::shared_ptr<LookupPool::Job> job;
};

} // namespace

class VerificationService::Server {
public:
    Server(const Settings &settings, RateLimiter &limiter, LookupPool &pool)
        : m_settings(settings.verifier), m_limiter(limiter)
    {
        // Decided before the first response is made, as response() adds the
        // Strict-Transport-Security header according to it.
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
        // Where an unclear request ends is unknown, so what follows on its connection must not be
        // read as another request.
        MHD_add_response_header(m_unclear.response, MHD_HTTP_HEADER_CONNECTION, "close");
        // Last, since the callbacks given by http() may use anything set above.
        m_loops = std::make_unique<ServingLoops>(m_settings, pool, http());
    }

    ~Server()
    {
        m_loops.reset();  // the daemons end before the answers they send
        for (const Fixed *f : {&m_style, &m_form, &m_notFound, &m_wrongMethod, &m_unclear})
            MHD_destroy_response(f->response);
    }

    ServingLoops &loops() { return *m_loops; }

private:
    // What every serving loop's daemon is given.
    ServingLoops::Http http()
    {
        ServingLoops::Http h;
        h.request = &Server::onRequest;
        h.completed = &Server::completed;
        h.cls = this;
        h.options = {
            {MHD_OPTION_CONNECTION_TIMEOUT, m_settings.requestTimeoutSeconds, nullptr},
            {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(MaxRequestBytes), nullptr},
        };
        if (m_tls) {
            h.flags |= MHD_USE_TLS;
            // These pass pointers, not copies, so m_tlsFiles must not change while the daemons use
            // it.
            h.options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(m_tlsFiles.certificate.constData())});
            h.options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(m_tlsFiles.key.constData())});
            h.options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(TlsPriorities)});
        }
        return h;
    }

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
        // The body is often a temporary QByteArray, so libmicrohttpd must take its own copy.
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
        // Sent over TLS alone, where browsers heed it; the value is 365 days in seconds (365 *
        // 86400).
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
        // The context tells the calls apart: null on the first, &Arrived once the headers have
        // passed, a Request after a look-up.
        if (!*context) {
            if (!framingIsClear(c, version))
                return send(c, self->m_unclear);
            *context = &Arrived;
            return MHD_YES;
        }
        // Setting the size to 0 reports the piece as consumed; the call with size 0 that follows
        // the last piece goes on to route().
        if (*uploadSize) {
            *uploadSize = 0;  // a body is never read
            return MHD_YES;
        }
        if (*context == &Arrived)
            return self->route(c, url, method, context);
        return self->answerLookup(c, *static_cast<Request *>(*context));
    }

    static void completed(void *, MHD_Connection *, void **context, MHD_RequestTerminationCode)
    {
        // Arrived is a static marker and must not be deleted; a null context, left by a request
        // refused at its headers, is harmless to delete.
        if (*context != &Arrived)
            delete static_cast<Request *>(*context);
        *context = nullptr;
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

        // Freed on each early return; ownership passes to *context only for a look-up.
        auto request = std::make_unique<Request>();
        request->json = route == Route::Api;
        request->timer.start();
        const char *asked = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "codigo");
        const QString typed = asked ? QString::fromUtf8(asked) : QString();
        // An empty code is the plain form for a person, but NotFound in JSON, as parse() refuses
        // it below.
        if (typed.isEmpty() && !request->json) {
            log(*request, LookupOutcome::Form);
            return send(c, m_form);
        }
        LookupOutcome outcome;
        outcome.kind = LookupOutcome::NotFound;
        // Asked before the code is parsed, so mistyped and malformed codes come under the limit
        // too; an empty JSON request does not.
        if (!typed.isEmpty() && !m_limiter.allow(clientOf(c), &outcome.retryAfterSeconds)) {
            outcome.kind = LookupOutcome::Limited;
            return answer(c, *request, outcome);
        }
        const ParsedCode code = parse(typed);
        if (code.check == CodeCheck::Mistyped)
            outcome.kind = LookupOutcome::Mistyped;
        // A malformed code keeps NotFound and never reaches the database.
        if (code.check != CodeCheck::Valid)
            return answer(c, *request, outcome);

        // To the database: the connection waits, its loop serves others.
        request->job = std::make_shared<LookupPool::Job>();
        request->job->code = code.code;
        ServingLoops::lookUp(c, request->job);
        *context = request.release();
        return MHD_YES;
    }

    MHD_Result answerLookup(MHD_Connection *c, Request &request)
    {
        const LookupPool::Job &job = *request.job;
        LookupOutcome outcome;
        outcome.code = job.code;
        // Tested first, so a failed look-up is not reported as a code that does not exist.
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

    // Builds, logs and queues an answer made for this request alone. The outcome is not const
    // because the waiting time for Unavailable is filled in from the settings here; for Limited
    // the limiter has already set it.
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
        // Gives up this function's reference; the queued response lives until it has been sent.
        MHD_destroy_response(r);
        return queued;
    }

    // One line per look-up: the kind of answer and its time, never a code,
    // a name or an address.
    static void log(const Request &request, LookupOutcome::Kind kind)
    {
        // Rounded to the nearest tenth: 1,260,000 ns plus 50,000 is 1,310,000, divided by 100,000
        // gives 13, logged as "1.3 ms".
        const qint64 tenths = (request.timer.nsecsElapsed() + 50000) / 100000;  // of a millisecond
        QByteArray line;
        line.reserve(48);
        line.append(request.json ? "api " : "pagina ").append(outcomeName(kind)).append(' ');
        line.append(QByteArray::number(tenths / 10)).append('.').append(char('0' + tenths % 10)).append(" ms");
        logLine(line);
    }

    // The client's key for the rate limit. With trustProxy set, a header of "a, b" gives "b"; when
    // the header is absent or empty, the socket's address is used.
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
    bool m_tls = false;
    TlsFiles m_tlsFiles;
    Fixed m_style, m_form, m_notFound, m_wrongMethod, m_unclear;
    std::unique_ptr<ServingLoops> m_loops;
};

VerificationService::VerificationService(const Settings &settings)
    : m_settings(settings), m_limiter(settings.verifier.lookupsPerMinute)
{
}

VerificationService::~VerificationService()
{
    stop();
}

// The pool is made first because the Server's loops refer to it. The port is opened before the
// pool and the loops are started, and the callback needs the loops to exist.
quint16 VerificationService::start()
{
    m_pool = std::make_unique<LookupPool>(readOnlyAccount(m_settings), m_settings.verifier);
    m_server = std::make_unique<Server>(m_settings, m_limiter, *m_pool);
    ServingLoops &loops = m_server->loops();
    const quint16 port = loops.listen();
    m_pool->start([&loops](int session, const std::shared_ptr<LookupPool::Loan> &loan) { loops.lend(session, loan); });
    loops.start();
    return port;
}

bool VerificationService::stop()
{
    // The loops answer what they hold and give their sessions back, then the
    // pool closes them.
    if (m_server)
        m_server->loops().stop();
    // Waits up to a second for the sessions; a service never started, or stopped already, counts
    // as ended.
    const bool ended = !m_pool || m_pool->stop(std::chrono::milliseconds(1000));
    m_server.reset();
    m_pool.reset();
    return ended;
}

} // namespace vellacor::verification
