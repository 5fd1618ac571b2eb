#pragma once
// The service's log: one line per event on standard error (the journal
// under systemd), each line written whole, so lines of several threads
// never mix. A thread that logs a line per look-up (a serving loop) gathers
// its lines and writes them together before it waits, in writes no larger
// than a pipe takes whole.

#include <QByteArray>
#include <QString>
#include <unistd.h>

namespace vellacor::verification {

namespace detail {
inline thread_local QByteArray *gathered = nullptr;
// A write up to this size is never split on a pipe (PIPE_BUF).
constexpr qsizetype WholeWrite = 4096;

inline void writeOut(const QByteArray &text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
}
} // namespace detail

// While one lives on a thread, that thread's lines are gathered.
class LogBatch {
public:
    LogBatch()
    {
        m_lines.reserve(detail::WholeWrite);
        detail::gathered = &m_lines;
    }
    ~LogBatch()
    {
        flush();
        detail::gathered = nullptr;
    }
    LogBatch(const LogBatch &) = delete;
    LogBatch &operator=(const LogBatch &) = delete;

    // Writes this thread's gathered lines.
    static void flush()
    {
        QByteArray *lines = detail::gathered;
        if (lines && !lines->isEmpty()) {
            detail::writeOut(*lines);
            lines->resize(0);
        }
    }

private:
    QByteArray m_lines;
};

inline void logLine(const QByteArray &line)
{
    QByteArray *lines = detail::gathered;
    if (!lines) {
        detail::writeOut(line + '\n');
        return;
    }
    if (lines->size() + line.size() + 1 > detail::WholeWrite)
        LogBatch::flush();
    lines->append(line).append('\n');
}

inline void logLine(const QString &line)
{
    logLine(line.simplified().toUtf8());
}

} // namespace vellacor::verification
