#include "ldapdirectory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <ldap.h>
#include <sodium.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>

namespace vellacor {

namespace {

// The server's own words for a failure: the result text and, when the server
// sent one, its diagnostic message. Neither can hold the password.
QString failureText(LDAP *ld, int rc)
{
    QString text = QStringLiteral("Erro do diretório: %1 (%2)").arg(QString::fromUtf8(ldap_err2string(rc))).arg(rc);
    char *diagnostic = nullptr;
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
        const QString extra = QString::fromUtf8(diagnostic).trimmed();
        if (!extra.isEmpty())
            text += QLatin1Char('\n') + extra;
        ldap_memfree(diagnostic);
    }
    return text;
}

// Unbinds (and frees) the handle however the attempt ends.
struct Handle {
    LDAP *ld = nullptr;
    ~Handle()
    {
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
};

#ifdef Q_OS_WIN
// Windows has no SIGPIPE: a write to a closed socket only fails.
struct SigpipeHeld {
    SigpipeHeld() {}
};
#else
// A write to a server that is gone (the unbind after a connect that never
// completed) raises SIGPIPE, which would end the program: the attempt's
// thread holds the signal back and drops any it raised.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~SigpipeHeld()
    {
        const timespec noWait{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &noWait) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

private:
    sigset_t m_pipe, m_before;
};
#endif

// A password copy that is wiped once the bind is done.
struct Secret {
    QByteArray bytes;
    explicit Secret(const QString &text) : bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};

// The library's own waits (connect, TLS handshake, each reply) get what is
// left of the attempt's deadline, never less than a millisecond, since zero
// would mean no limit at all.
int limitWaits(LDAP *ld, const QDeadlineTimer &deadline)
{
    const qint64 left = std::max<qint64>(deadline.remainingTime(), 1);
    timeval timeout{};
    timeout.tv_sec = decltype(timeout.tv_sec)(left / 1000);
    timeout.tv_usec = decltype(timeout.tv_usec)((left % 1000) * 1000);
    int rc = ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_TIMEOUT, &timeout);
    return rc;
}

#ifdef Q_OS_WIN
// On Windows libldap waits for the TLS handshake on a blocking socket, past
// its own timeouts, so a server that accepted and fell silent would hold the
// attempt's thread (and the program's end) for ever: every connection it
// makes gets what is left of the deadline for each receive and send.
int limitSocketWaits(LDAP *, Sockbuf *sb, LDAPURLDesc *, sockaddr *, ldap_conncb *ctx)
{
    const auto *deadline = static_cast<const QDeadlineTimer *>(ctx->lc_arg);
    ber_socket_t fd = -1;
    if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) == 1 && fd >= 0) {
        const DWORD ms = DWORD(std::max<qint64>(deadline->remainingTime(), 1));
        setsockopt(SOCKET(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&ms), sizeof ms);
        setsockopt(SOCKET(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&ms), sizeof ms);
    }
    return 0;
}

void keepSocket(LDAP *, Sockbuf *, ldap_conncb *) {}
#endif

int configure(LDAP *ld, const DirectorySettings &s, bool useTls, const QDeadlineTimer &deadline)
{
    const int version = LDAP_VERSION3;
    int rc = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // Only on a connection made without blocking does the library wait for
    // the TLS handshake with the network timeout; on a blocking one it loops
    // for ever on a server that accepted and fell silent.
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_CONNECT_ASYNC, LDAP_OPT_ON);
    // A signal that interrupts one of the library's waits (a child process
    // ending, say) is no failure of the server: the wait goes on.
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_RESTART, LDAP_OPT_ON);
    if (rc == LDAP_OPT_SUCCESS)
        rc = limitWaits(ld, deadline);
    if (rc != LDAP_OPT_SUCCESS || !useTls)
        return rc;

    // The server's certificate must verify and name the host we asked for.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    rc = ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    if (rc == LDAP_OPT_SUCCESS && !s.caFile.isEmpty())
        rc = ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, QFile::encodeName(s.caFile).constData());
    if (rc == LDAP_OPT_SUCCESS) {
        const int client = 0;
        rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client);
    }
    return rc;
}

QString noAnswerMessage(const DirectorySettings &s)
{
    const QString seconds = s.timeoutSeconds == 1 ? QStringLiteral("1 segundo")
                                                  : QStringLiteral("%1 segundos").arg(s.timeoutSeconds);
    return QStringLiteral("O servidor do diretório %1 não respondeu em %2.").arg(s.uri, seconds);
}

// One attempt from connect to bind, on whatever thread runs it; it holds
// copies of everything it reads, so it may outlive the caller's wait.
DirectoryResult bindOnce(const DirectorySettings &s, const QString &dn, const QByteArray &password,
                         const QDeadlineTimer &deadline)
{
    const bool ldaps = s.uri.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive);
    const bool startTls = !ldaps && s.tls;
    // A wait the library gave up at the deadline reads as the deadline,
    // whatever the step that was waiting calls it.
    const auto failed = [&](LDAP *ld, int rc) {
        return DirectoryResult::fail(rc == LDAP_TIMEOUT || deadline.hasExpired() ? noAnswerMessage(s)
                                                                                 : failureText(ld, rc));
    };

    const SigpipeHeld sigpipeHeld;  // outlives the handle, whose unbind may write
#ifdef Q_OS_WIN
    ldap_conncb socketWaits{limitSocketWaits, keepSocket, const_cast<QDeadlineTimer *>(&deadline)};
#endif
    Handle h;
    int rc = ldap_initialize(&h.ld, s.uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS)
        return DirectoryResult::fail(failureText(nullptr, rc));
#ifdef Q_OS_WIN
    rc = ldap_set_option(h.ld, LDAP_OPT_CONNECT_CB, &socketWaits);
    if (rc != LDAP_OPT_SUCCESS)
        return DirectoryResult::fail(failureText(h.ld, rc));
#endif
    rc = configure(h.ld, s, ldaps || startTls, deadline);
    if (rc != LDAP_OPT_SUCCESS)
        return DirectoryResult::fail(failureText(h.ld, rc));

    if (startTls) {
        rc = ldap_start_tls_s(h.ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return failed(h.ld, rc);
        rc = limitWaits(h.ld, deadline);
        if (rc != LDAP_OPT_SUCCESS)
            return DirectoryResult::fail(failureText(h.ld, rc));
    }

    berval credentials{ber_len_t(password.size()), const_cast<char *>(password.constData())};
    rc = ldap_sasl_bind_s(h.ld, dn.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    if (rc == LDAP_SUCCESS)
        return DirectoryResult::accept();
    // Active Directory adds "data 52e", "data 525" and the like to result 49;
    // all of them read the same, so a name cannot be probed.
    if (rc == LDAP_INVALID_CREDENTIALS)
        return DirectoryResult::refuse();
    return failed(h.ld, rc);
}

// Waits for the attempt with the event loop turning, so the windows keep
// painting (the login window shows the wait cursor meanwhile); nothing once
// the deadline has passed.
std::optional<DirectoryResult> awaitWithin(const QFuture<DirectoryResult> &attempt, const QDeadlineTimer &deadline)
{
    QFutureWatcher<DirectoryResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(attempt);
    QTimer::singleShot(int(std::max<qint64>(deadline.remainingTime(), 0)), &loop, &QEventLoop::quit);
    if (!attempt.isFinished())
        loop.exec();
    if (!attempt.isFinished())
        return std::nullopt;
    return attempt.result();
}

} // namespace

LdapDirectory::LdapDirectory(const DirectorySettings &settings) : m_settings(settings) {}

DirectoryResult LdapDirectory::authenticate(const QString &user, const QString &password)
{
    // An empty password would make an unauthenticated bind, which some servers
    // answer with success without checking anything.
    if (password.isEmpty())
        return DirectoryResult::refuse();
    const std::optional<QString> dn = bindName(m_settings.bindTemplate, user);
    if (!dn || user.isEmpty())
        return DirectoryResult::refuse();

    // One deadline over the whole attempt. The attempt runs on a worker
    // thread, as the TLS library may block inside the handshake; when the
    // deadline passes first, the attempt is left to end by itself (its own
    // waits end soon after) and its result is dropped.
    const QDeadlineTimer deadline(std::chrono::seconds(m_settings.timeoutSeconds));
    const auto secret = std::make_shared<const Secret>(password);
    auto attempt = [settings = m_settings, dn = *dn, secret, deadline] {
        return bindOnce(settings, dn, secret->bytes, deadline);
    };
    if (!QCoreApplication::instance())
        return attempt();
    return awaitWithin(QtConcurrent::run(attempt), deadline).value_or(DirectoryResult::fail(noAnswerMessage(m_settings)));
}

} // namespace vellacor
