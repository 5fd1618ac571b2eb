#pragma once
// The service's log: one line per event on standard error (the journal
// under systemd), written whole in one call so lines of several threads
// never mix.

#include <QByteArray>
#include <QString>
#include <unistd.h>

namespace vellacor::verification {

inline void logLine(const QByteArray &line)
{
    const QByteArray whole = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, whole.constData(), size_t(whole.size()));
}

inline void logLine(const QString &line)
{
    logLine(line.simplified().toUtf8());
}

} // namespace vellacor::verification
