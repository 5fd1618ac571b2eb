#pragma once
// A file already under an output's name, to see that an output that failed,
// was refused or was stopped leaves it as it was.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vellacor::testing {

inline const QByteArray earlierContents = QByteArrayLiteral("earlier export");

// Writes `path` with earlierContents and returns it.
inline QString writeEarlierFile(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(earlierContents);
    return path;
}

// What `path` holds now (nothing when it cannot be read).
inline QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace vellacor::testing
