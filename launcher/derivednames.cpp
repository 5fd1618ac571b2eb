#include "derivednames.h"

#include <QDir>
#include <QFileInfo>

namespace vellacor::pardelo {

namespace {
const QString exeSuffix = QStringLiteral(".exe");
const QString deskSuffix = QStringLiteral(".mdl.exe");
} // namespace

DerivedNames deriveNames(const QString &launcherFile)
{
    const QFileInfo info(launcherFile);
    DerivedNames n;
    n.baseName = info.fileName();
    if (n.baseName.endsWith(exeSuffix, Qt::CaseInsensitive))
        n.baseName.chop(exeSuffix.size());
    n.deskFileName = n.baseName + deskSuffix;
    n.deskPath = QDir(info.absolutePath()).absoluteFilePath(n.deskFileName);
    n.applicationKey = (n.baseName + QStringLiteral(".EXE")).toUpper();
    n.remoteFile = QStringLiteral("executaveis/") + n.deskFileName;
    return n;
}

} // namespace vellacor::pardelo
