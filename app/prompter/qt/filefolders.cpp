/*
 * Remembers, for each kind of file, the folder of the last file chosen, and offers it as the next
 * dialog's start. Both functions share one key and one per-user store.
 */
#include "filefolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vellacor {

namespace {

// The user's own settings of the programs (not the shared INI beside them).
QSettings userSettings()
{
    // QSettings cannot be copied; this return relies on C++17 building it directly in the caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vellacor"), QStringLiteral("Vellacor"));
}

QString key(const QString &kind)
{
    return QStringLiteral("pastas/") + kind;
}

} // namespace

QString startFolder(const QString &kind)
{
    const QString last = userSettings().value(key(kind)).toString();
    // A folder deleted since then falls through to the documents folder.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(const QString &kind, const QString &chosenFile)
{
    if (chosenFile.isEmpty())
        return;
    QSettings settings = userSettings();
    settings.setValue(key(kind), QFileInfo(chosenFile).absolutePath());
}

} // namespace vellacor
