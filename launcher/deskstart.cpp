#include "deskstart.h"

#include <QFileInfo>
#include <QProcess>

namespace vellacor::pardelo {

bool startDesk(const QString &deskPath, const QString &launchMarker)
{
    const QFileInfo desk(deskPath);
    if (!desk.isFile())
        return false;
    return QProcess::startDetached(desk.absoluteFilePath(), {launchMarker}, desk.absolutePath());
}

} // namespace vellacor::pardelo
