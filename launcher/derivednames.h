#pragma once
// The names the launcher derives from its own file: the desk beside it, the
// key of its update records and the file on the release server.

#include <QString>

namespace vellacor::pardelo {

struct DerivedNames {
    QString baseName;        // launcher file name without a trailing ".exe"
    QString deskFileName;    // baseName + ".mdl.exe"
    QString deskPath;        // launcher folder + deskFileName
    QString applicationKey;  // (baseName + ".EXE") in upper case
    QString remoteFile;      // "executaveis/" + deskFileName

    QString manifestRemoteFile() const { return remoteFile + QStringLiteral(".manifest"); }
    QString signatureRemoteFile() const { return remoteFile + QStringLiteral(".sig"); }
};

// `launcherFile` is the launcher's own executable (absolute or relative path).
// Only a trailing ".exe", in any letter case, is cut: a Linux launcher file
// has no extension and keeps its whole name.
DerivedNames deriveNames(const QString &launcherFile);

} // namespace vellacor::pardelo
