#include "runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#define VELLACOR_XDG_RUNTIME 1
#endif

namespace vellacor {

#ifdef VELLACOR_XDG_RUNTIME
namespace {

// A real folder (not a link) owned by this user, closed to everyone else.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat info {};
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return (info.st_mode & 0777) == 0700 || chmod(path.constData(), 0700) == 0;
}

} // namespace
#endif

void ensurePrivateRuntimeFolder()
{
#ifdef VELLACOR_XDG_RUNTIME
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QByteArray base = QFile::encodeName(QDir::tempPath());
    QByteArray folder = base + "/vellacor-runtime-" + QByteArray::number(getuid());
    mkdir(folder.constData(), 0700);
    if (!isPrivateFolder(folder)) {
        // Someone else holds that name: a fresh folder of our own instead.
        QByteArray pattern = base + "/vellacor-runtime-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;  // Qt's own fallback (and its notice) then applies
        folder = pattern;
    }
    qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

bool installQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace vellacor
