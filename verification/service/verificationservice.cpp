#include "verificationservice.h"

#include "connection.h"
#include "dberror.h"
#include "error.h"
#include "printregister.h"
#include "verificationcode.h"
#include "verificationpages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vellacor::verification {
namespace {

// A request may hold at most this much before it is answered.
constexpr qint64 MaxRequestBytes = 16 * 1024;
// An open connection with nothing to do is closed after this long.
constexpr int IdleSeconds = 30;

// Limits one client connection: the bytes of a request not yet answered,
// the time a request may take to arrive, and the time a connection may idle.
void guard(QTcpSocket *socket, int requestTimeoutSeconds)
{
    auto *requestTimer = new QTimer(socket);
    auto *idleTimer = new QTimer(socket);
    requestTimer->setSingleShot(true);
    requestTimer->setInterval(requestTimeoutSeconds * 1000);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(IdleSeconds * 1000);
    auto pending = std::make_shared<qint64>(0);
    QObject::connect(requestTimer, &QTimer::timeout, socket, &QTcpSocket::abort);
    QObject::connect(idleTimer, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        idleTimer->start();
        if (*pending == 0)
            requestTimer->start();
        *pending += socket->bytesAvailable();
        if (*pending > MaxRequestBytes)
            socket->abort();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [=] {
        *pending = 0;
        requestTimer->stop();
        idleTimer->start();
    });
    idleTimer->start();
}

class GuardedTcpServer : public QTcpServer {
public:
    explicit GuardedTcpServer(int timeout) : m_timeout(timeout) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        guard(socket, m_timeout);
        addPendingConnection(socket);
    }

private:
    int m_timeout;
};

// A listening socket on the address and port; threads after the first bind
// the same port (SO_REUSEPORT) and the kernel spreads the clients over them.
int listeningSocket(const QHostAddress &address, quint16 port)
{
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw Error(QStringLiteral("não foi possível abrir um socket"));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        memcpy(&a->sin6_addr, &ip, sizeof ip);
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), len) < 0 || ::listen(fd, 512) < 0) {
        ::close(fd);
        throw Error(QStringLiteral("não foi possível escutar em %1:%2").arg(address.toString()).arg(port));
    }
    return fd;
}

quint16 boundPort(int fd)
{
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&sa)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&sa)->sin_port);
}

QString clientOf(const QHttpServerRequest &request, bool trustProxy)
{
    if (trustProxy) {
        // The proxy appends the address it saw; earlier entries are the client's word.
        const QByteArray forwarded = request.value("X-Forwarded-For");
        if (!forwarded.isEmpty())
            return QString::fromLatin1(forwarded.split(',').last().trimmed());
    }
    return request.remoteAddress().toString();
}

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

QSslConfiguration tlsConfiguration(const VerifierSettings &v)
{
    QFile certFile(v.certificate), keyFile(v.key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("o certificado ou a chave TLS não pôde ser lido"));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray pem = keyFile.readAll();
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull())
        throw Error(QStringLiteral("o certificado ou a chave TLS é inválido"));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificateChain(chain);
    conf.setPrivateKey(key);
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    return conf;
}

// One thread of the service: its own connection, server and routes.
class Worker : public QThread {
public:
    Worker(const Settings &s, RateLimiter &limiter, int fd, std::optional<QSslConfiguration> tls)
        : m_settings(s), m_limiter(limiter), m_fd(fd), m_tls(std::move(tls))
    {
    }

protected:
    void run() override
    {
        std::unique_ptr<Connection> conn;
        try {
            conn = std::make_unique<Connection>(readOnlyAccount(m_settings), QStringLiteral("verifier"));
        } catch (const DbError &e) {
            qCritical("banco de dados: %s", qPrintable(e.message()));
            ::close(m_fd);
            return;
        }
        const PrintRegister reg(conn->name());
        QHttpServer http;
        routes(http, reg);
        QTcpServer *listener = nullptr;
        if (m_tls) {
            auto *tls = new QSslServer(&http);
            tls->setSslConfiguration(*m_tls);
            tls->setHandshakeTimeout(m_settings.verifier.requestTimeoutSeconds * 1000);
            const int timeout = m_settings.verifier.requestTimeoutSeconds;
            QObject::connect(tls, &QSslServer::startedEncryptionHandshake, tls,
                             [timeout](QSslSocket *s) { guard(s, timeout); });
            listener = tls;
        } else {
            listener = new GuardedTcpServer(m_settings.verifier.requestTimeoutSeconds);
            listener->setParent(&http);
        }
        listener->setSocketDescriptor(m_fd);
        http.bind(listener);
        exec();
    }

private:
    LookupOutcome lookUp(const QHttpServerRequest &request, const PrintRegister &reg)
    {
        const QString typed = QUrlQuery(request.url()).queryItemValue("codigo", QUrl::FullyDecoded);
        if (typed.isEmpty())
            return {};
        LookupOutcome out;
        int retry = 0;
        if (!m_limiter.allow(clientOf(request, m_settings.verifier.trustProxy), &retry)) {
            out.kind = LookupOutcome::Limited;
            out.retryAfterSeconds = retry;
            return out;
        }
        const ParsedCode code = parse(typed);
        if (code.check == CodeCheck::Mistyped) {
            out.kind = LookupOutcome::Mistyped;
            return out;
        }
        out.kind = LookupOutcome::NotFound;
        if (code.check != CodeCheck::Valid)
            return out;
        out.code = code.code;
        out.record = reg.find(code.code);
        if (out.record)
            out.kind = out.record->cancelled() ? LookupOutcome::Cancelled : LookupOutcome::Valid;
        return out;
    }

    QHttpServerResponse answer(const QHttpServerRequest &request, const PrintRegister &reg, bool json)
    {
        QElapsedTimer timer;
        timer.start();
        LookupOutcome outcome;
        try {
            outcome = lookUp(request, reg);
        } catch (const DbError &e) {
            qWarning("consulta falhou: %s", qPrintable(e.message()));
            return QHttpServerResponse(QHttpServerResponder::StatusCode::ServiceUnavailable);
        }
        static const char *const names[] = {"formulario", "valido", "cancelado", "nao_encontrado",
                                            "digitacao_invalida", "limite"};
        qInfo("%s %s %.1f ms", json ? "api" : "pagina", names[outcome.kind], timer.nsecsElapsed() / 1e6);
        QHttpServerResponse response(json ? QByteArrayLiteral("application/json") : QByteArrayLiteral("text/html; charset=utf-8"),
                                     json ? jsonAnswer(outcome) : htmlPage(outcome),
                                     QHttpServerResponder::StatusCode(httpStatus(outcome)));
        if (outcome.kind == LookupOutcome::Limited)
            response.setHeader("Retry-After", QByteArray::number(outcome.retryAfterSeconds));
        return response;
    }

    void routes(QHttpServer &http, const PrintRegister &reg)
    {
        using Method = QHttpServerRequest::Method;
        auto page = [this, &reg](const QHttpServerRequest &r) { return answer(r, reg, false); };
        http.route("/", Method::Get, page);
        http.route("/validar", Method::Get, page);
        http.route("/api/validar", Method::Get,
                   [this, &reg](const QHttpServerRequest &r) { return answer(r, reg, true); });
        http.route("/estilo.css", Method::Get, [] {
            QHttpServerResponse css(QByteArrayLiteral("text/css"), styleSheet());
            return css;
        });
        http.afterRequest([](QHttpServerResponse &&response) {
            response.setHeader("Content-Security-Policy",
                               "default-src 'none'; style-src 'self'; form-action 'self'; "
                               "frame-ancestors 'none'; base-uri 'none'");
            response.setHeader("Cache-Control", "no-store");
            response.setHeader("X-Content-Type-Options", "nosniff");
            response.setHeader("X-Frame-Options", "DENY");
            response.setHeader("Referrer-Policy", "no-referrer");
            return std::move(response);
        });
    }

    Settings m_settings;
    RateLimiter &m_limiter;
    int m_fd;
    std::optional<QSslConfiguration> m_tls;
};

} // namespace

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
    QHostAddress address;
    if (!address.setAddress(m_settings.verifier.listen))
        throw Error(QStringLiteral("verifier/listen não é um endereço IP"));
    // Read here, so a certificate that cannot be used stops the start with its message.
    std::optional<QSslConfiguration> tls;
    if (!m_settings.verifier.certificate.isEmpty())
        tls = tlsConfiguration(m_settings.verifier);
    int fd = listeningSocket(address, quint16(m_settings.verifier.port));
    const quint16 port = boundPort(fd);
    // A thread waits for the database through each look-up, so twice as many
    // threads as processors keep the processors busy; and the kernel spreads
    // connections over the threads by their addresses, unevenly, so more
    // threads leave fewer clients sharing one.
    const int threads = m_settings.verifier.threads > 0 ? m_settings.verifier.threads : 2 * QThread::idealThreadCount();
    for (int i = 0; i < threads; ++i) {
        if (i > 0)
            fd = listeningSocket(address, port);
        auto *worker = new Worker(m_settings, m_limiter, fd, tls);
        m_workers << worker;
        worker->start();
    }
    return port;
}

void VerificationService::stop()
{
    for (QThread *w : m_workers) {
        w->quit();
        w->wait();
        delete w;
    }
    m_workers.clear();
}

} // namespace vellacor::verification
