#pragma once
// Retrieves files from the release server by FTP (libcurl): passive mode,
// binary transfers, the configured account, and explicit TLS when the
// settings ask for it. One client keeps its logged-in control connection for
// all its transfers. The account's password never appears in a message.

#include "settings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace vellacor::pardelo {

// A failed transfer or a refused login, with the message shown to the user.
class FtpError : public Error {
public:
    explicit FtpError(const QString &message, bool cancelled = false) : Error(message), m_cancelled(cancelled) {}
    // The caller asked for the transfer to stop.
    bool cancelled() const { return m_cancelled; }

private:
    bool m_cancelled;
};

// The longest a file of `bytes` may take: the time to connect and get the
// server's replies, plus the file at the slowest useful rate, never more than
// the settings' upper bound.
int fileDeadlineSeconds(qint64 bytes, const FtpSettings &settings);

class FtpClient {
public:
    explicit FtpClient(const FtpSettings &settings);
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    // Receives each block as it arrives; returning false abandons the transfer.
    using Sink = std::function<bool(const char *data, qsizetype size)>;
    // Called as bytes arrive and several times a second while none do;
    // returning false abandons the transfer within a fraction of a second.
    using Progress = std::function<bool(qint64 received)>;

    // Retrieves `remotePath` (relative to the account's start folder), a file
    // of at most `expectedBytes`, within the deadline for that size. Throws
    // FtpError unless the whole file arrived: a refused login, a missing file,
    // a broken connection, a transfer shorter than the server announced, the
    // deadline passed and a cancel all fail.
    void retrieve(const QString &remotePath, qint64 expectedBytes, const Sink &sink, const Progress &progress = {});
    // A small file held in memory; longer than `limit` bytes fails.
    QByteArray retrieveSmall(const QString &remotePath, const Progress &progress = {}, qsizetype limit = 64 * 1024);

private:
    struct Handle;
    FtpSettings m_settings;
    std::unique_ptr<Handle> m_handle;
    QString errorMessage(const QString &remotePath, int code, const QString &detail) const;
};

} // namespace vellacor::pardelo
