#include "ftpclient.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QStringList>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace vellacor::pardelo {

namespace {

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TransferState {
    const FtpClient::Sink *sink = nullptr;
    qint64 received = 0;
    bool sinkRefused = false;
};

size_t writeBlock(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TransferState *>(user);
    const size_t bytes = size * count;
    if (!(*state->sink)(data, qsizetype(bytes))) {
        state->sinkRefused = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    state->received += qint64(bytes);
    return bytes;
}

// Each path segment percent-encoded, so names with blanks reach the server as they are.
QByteArray urlOf(const FtpSettings &s, const QString &remotePath)
{
    QByteArrayList segments;
    for (const QString &segment : remotePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::toPercentEncoding(segment);
    QUrl server;
    server.setScheme(QStringLiteral("ftp"));
    server.setHost(s.host);
    server.setPort(s.port);
    return server.toEncoded() + "/" + segments.join('/');
}

} // namespace

int fileDeadlineSeconds(qint64 bytes, const FtpSettings &settings)
{
    const qint64 rate = std::max(settings.minRate, 1);
    const qint64 seconds = settings.timeoutSeconds + (std::max<qint64>(bytes, 0) + rate - 1) / rate;
    return int(std::min<qint64>(seconds, settings.maxFileSeconds));
}

// The transfers run through a multi handle, so the client can look at the
// caller's cancel between short waits whatever the transfer is doing
// (connecting, the TLS handshake, waiting for a reply or for data). The multi
// handle also keeps the logged-in control connection between transfers.
struct FtpClient::Handle {
    CURL *curl = nullptr;
    CURLM *multi = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ~Handle()
    {
        if (multi)
            curl_multi_cleanup(multi);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

FtpClient::FtpClient(const FtpSettings &settings) : m_settings(settings), m_handle(std::make_unique<Handle>())
{
    initCurl();
    CURL *c = m_handle->curl = curl_easy_init();
    m_handle->multi = curl_multi_init();
    if (!c || !m_handle->multi)
        throw FtpError(QStringLiteral("Não foi possível iniciar o cliente FTP."));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_handle->errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    // The account goes in its own options, never in the address, so no
    // error text can carry it.
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary (TYPE I)
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive: EPSV, then PASV
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a stalled transfer fails before its deadline
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings.timeoutSeconds));
    if (settings.tls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));  // AUTH TLS, then PROT P for the data
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.toLocal8Bit().constData());
    }
}

FtpClient::~FtpClient() = default;

QString FtpClient::errorMessage(const QString &remotePath, int code, const QString &detail) const
{
    QString why = !detail.trimmed().isEmpty() ? detail.trimmed() : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    if (!m_settings.password.isEmpty())
        why.replace(m_settings.password, QStringLiteral("***"));
    return QStringLiteral("Erro ao copiar o arquivo %1 do servidor FTP %2: %3")
        .arg(remotePath, m_settings.host, why);
}

void FtpClient::retrieve(const QString &remotePath, qint64 expectedBytes, const Sink &sink, const Progress &progress)
{
    CURL *c = m_handle->curl;
    TransferState state;
    state.sink = &sink;
    m_handle->errorBuffer[0] = '\0';
    const QByteArray url = urlOf(m_settings, remotePath);
    const int deadline = fileDeadlineSeconds(expectedBytes, m_settings);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(deadline) * 1000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBlock);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);

    QElapsedTimer clock;
    clock.start();
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    curl_multi_add_handle(m_handle->multi, c);
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(m_handle->multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (const CURLMsg *message = curl_multi_info_read(m_handle->multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (progress && !progress(state.received)) {
            cancelled = true;
            break;
        }
        curl_multi_poll(m_handle->multi, nullptr, 0, 100, nullptr);
    }
    // Taken out of the multi handle mid-transfer, the transfer ends and its
    // connection is closed.
    curl_multi_remove_handle(m_handle->multi, c);

    if (cancelled)
        throw FtpError(errorMessage(remotePath, CURLE_ABORTED_BY_CALLBACK, QStringLiteral("a transferência foi cancelada")), true);
    if (result != CURLE_OK) {
        if (state.sinkRefused)
            throw FtpError(errorMessage(remotePath, result, QStringLiteral("o arquivo recebido foi recusado")));
        // The file's deadline, not a reply's: libcurl's clock started a moment
        // after ours, so allow for that.
        if (result == CURLE_OPERATION_TIMEDOUT && clock.elapsed() >= deadline * 1000LL - 250)
            throw FtpError(errorMessage(remotePath, result,
                                        QStringLiteral("o servidor não o enviou em %1 segundos").arg(deadline)));
        throw FtpError(errorMessage(remotePath, result, QString::fromLocal8Bit(m_handle->errorBuffer)));
    }
    // libcurl compares with the size the server gave; check again here, as
    // the launcher must never take a short file for a whole one.
    curl_off_t announced = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= 0 && announced != state.received)
        throw FtpError(errorMessage(remotePath, CURLE_PARTIAL_FILE,
                                    QStringLiteral("a transferência terminou com %1 de %2 bytes")
                                        .arg(state.received).arg(qint64(announced))));
}

QByteArray FtpClient::retrieveSmall(const QString &remotePath, const Progress &progress, qsizetype limit)
{
    QByteArray bytes;
    retrieve(remotePath, limit, [&](const char *data, qsizetype size) {
        if (bytes.size() + size > limit)
            return false;
        bytes.append(data, size);
        return true;
    }, progress);
    return bytes;
}

} // namespace vellacor::pardelo
