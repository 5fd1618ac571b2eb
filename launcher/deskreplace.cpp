#include "deskreplace.h"

#include <QFile>

namespace vellacor::pardelo {

namespace {

#ifdef Q_OS_WIN
constexpr bool movingAside = true;
#else
constexpr bool movingAside = false;
#endif

} // namespace

QString newCopyPath(const QString &deskPath)
{
    return deskPath + QStringLiteral(".new");
}

QString oldCopyPath(const QString &deskPath)
{
    return deskPath + QStringLiteral(".old");
}

QString receivingPath(const QString &deskPath)
{
    return movingAside ? newCopyPath(deskPath) : deskPath;
}

QString putInPlace(const QString &deskPath)
{
    return movingAside ? replaceMovingAside(deskPath) : QString();
}

QString replaceMovingAside(const QString &deskPath)
{
    QFile received(newCopyPath(deskPath));
    if (!received.exists())
        return QStringLiteral("o arquivo recebido %1 não existe.").arg(received.fileName());
    const QString old = oldCopyPath(deskPath);
    if (QFile::exists(old) && !QFile::remove(old))
        return QStringLiteral("a cópia anterior %1 ainda está em uso.").arg(old);
    QFile present(deskPath);
    const bool hadDesk = present.exists();
    if (hadDesk && !present.rename(old))
        return present.errorString();
    if (!received.rename(deskPath)) {
        const QString reason = received.errorString();
        if (hadDesk)
            QFile::rename(old, deskPath);  // the desk that was there stays
        return reason;
    }
    return {};
}

void removeOldCopy(const QString &deskPath)
{
    const QString old = oldCopyPath(deskPath);
    if (QFile::exists(old))
        QFile::remove(old);  // refused while it still runs: a later start tries again
}

} // namespace vellacor::pardelo
