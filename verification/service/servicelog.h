#pragma once
// The service's log: one line per event on standard error (the journal
// under systemd), each line written whole, so lines of several threads
// never mix. A thread that logs a line per look-up (a serving loop) gathers
// its lines and writes them together, in writes no larger than a pipe takes
// whole, at most a tenth of a second after the first of them.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <unistd.h>

namespace vellacor::verification {

namespace detail {
struct Gathered {
    QByteArray lines;
    std::chrono::steady_clock::time_point since;  // of the first line not written
};
inline thread_local Gathered *gathered = nullptr;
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
    // Gathered lines wait at most this long.
    static constexpr std::chrono::milliseconds MaxDelay{100};

    LogBatch()
    {
        m_gathered.lines.reserve(detail::WholeWrite);
        detail::gathered = &m_gathered;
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
        detail::Gathered *g = detail::gathered;
        if (g && !g->lines.isEmpty()) {
            detail::writeOut(g->lines);
            g->lines.resize(0);
        }
    }
    // Writes them if the first has waited long enough; the milliseconds
    // until it will have, or -1 when none waits.
    static int flushIfDue()
    {
        detail::Gathered *g = detail::gathered;
        if (!g || g->lines.isEmpty())
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(g->since + MaxDelay - std::chrono::steady_clock::now());
        if (left.count() > 0)
            return int(left.count());
        flush();
        return -1;
    }

private:
    detail::Gathered m_gathered;
};

inline void logLine(const QByteArray &line)
{
    detail::Gathered *g = detail::gathered;
    if (!g) {
        detail::writeOut(line + '\n');
        return;
    }
    if (g->lines.size() + line.size() + 1 > detail::WholeWrite)
        LogBatch::flush();
    if (g->lines.isEmpty())
        g->since = std::chrono::steady_clock::now();
    g->lines.append(line).append('\n');
}

inline void logLine(const QString &line)
{
    logLine(line.simplified().toUtf8());
}

} // namespace vellacor::verification
