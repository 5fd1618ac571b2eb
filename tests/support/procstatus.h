#pragma once
// Memory figures of a running process, from its /proc status, for the
// benchmarks.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vellacor::testing {

// Kibibytes of a status line ("VmRSS", "VmHWM") of the process `pid` (0:
// this one); -1 when it cannot be read. VmHWM starts again at exec, so a
// child does not inherit its parent's peak.
inline long long statusKib(const char *name, qint64 pid = 0)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The high-water mark of this process's resident memory, in MiB.
inline double peakMiB()
{
    return statusKib("VmHWM") / 1024.0;
}

} // namespace vellacor::testing
