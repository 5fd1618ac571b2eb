#include "exportfile.h"

#include "exportwriters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellacor::exporting {

namespace {

constexpr qsizetype bufferSize = 1 << 20;
constexpr qint64 writebackStep = 8 << 20;  // bytes written between two writeback requests

#ifdef Q_OS_WIN
QString windowsReason(DWORD error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString reason = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("erro %1").arg(error);
    LocalFree(text);
    return reason;
}

// The folder's access rules apply to a new file on Windows: nothing to copy.
bool takeTargetPermissions(QTemporaryFile &, const QString &)
{
    return true;
}

// Windows brings to the disk only what a handle may write.
constexpr QIODevice::OpenMode reopenForSync = QIODevice::ReadWrite | QIODevice::ExistingOnly;

bool syncToDisk(QFileDevice &file)
{
    return _commit(file.handle()) == 0;
}

void startWriteback(QFileDevice &)
{
}

// The target may be there already: replaced in one step, and through to the
// disk before the call returns.
QString replaceTarget(const QString &from, const QString &to)
{
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return windowsReason(GetLastError());
}
#else
// The permissions a newly created file gets (0666 less the umask), or those
// of the file it replaces.
bool takeTargetPermissions(QTemporaryFile &file, const QString &target)
{
    mode_t mode;
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    return ::fchmod(file.handle(), mode) == 0;
}

constexpr QIODevice::OpenMode reopenForSync = QIODevice::ReadOnly;

bool syncToDisk(QFileDevice &file)
{
    return ::fsync(file.handle()) == 0;
}

// Asks the system to start writing what the file holds so far, without
// waiting: the sync at the end then finds most of it on the disk already.
void startWriteback([[maybe_unused]] QFileDevice &file)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

// On the same file system the rename replaces the target in one step.
QString replaceTarget(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return systemReason(errno);
}
#endif

// Files on Windows differ by more than the letter case of their names.
constexpr Qt::CaseSensitivity nameCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// A file's name with every link and "." or ".." resolved, also for a file
// not there yet (its folder resolved).
QString resolvedName(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

bool sameFile(const QString &a, const QString &b)
{
#ifndef Q_OS_WIN
    // A hard link is the same file under a name of its own.
    struct stat first {}, second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
    return resolvedName(a).compare(resolvedName(b), nameCase) == 0;
}

// ------------------------------------------------------------ stop signals

std::atomic<int> stopRequest{0};

// The temporary files of the exports in progress, for a second signal to
// remove; each slot points at a name its TargetFile keeps until it ends.
constexpr int temporarySlots = 8;
std::atomic<const char *> temporaries[temporarySlots];
QByteArray temporaryNames[temporarySlots];

int holdTemporary(const QString &name)
{
    static const char claimed[] = "";
    for (int slot = 0; slot < temporarySlots; ++slot) {
        const char *empty = nullptr;
        if (!temporaries[slot].compare_exchange_strong(empty, claimed))
            continue;
        temporaryNames[slot] = QFile::encodeName(name);
        temporaries[slot].store(temporaryNames[slot].constData());
        return slot;
    }
    return -1;  // more exports at once than slots: this one is cleaned up by the first signal only
}

void releaseTemporary(int slot)
{
    if (slot >= 0)
        temporaries[slot].store(nullptr);
}

extern "C" void onStopSignal(int signal)
{
    int none = 0;
    if (stopRequest.compare_exchange_strong(none, signal)) {
        std::signal(signal, onStopSignal);  // where a handler runs once
        return;
    }
    // Asked again while the export is still busy: only calls that are safe
    // in a signal handler from here on.
#ifndef Q_OS_WIN
    for (auto &slot : temporaries)
        if (const char *name = slot.load())
            ::unlink(name);
#endif
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

KeptFiles sqliteFiles(const QString &databaseFile)
{
    const QString role = QStringLiteral("o banco de dados");
    KeptFiles files;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        files.append({databaseFile + QLatin1String(suffix), role});
    return files;
}

KeptFiles databaseFilesOf(const QString &connectionName)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.driverName() != QLatin1String("QSQLITE") || db.databaseName().isEmpty()
        || db.databaseName() == QLatin1String(":memory:"))
        return {};
    return sqliteFiles(db.databaseName());
}

QString outputRefusal(const QString &fileName, const KeptFiles &kept)
{
    for (const KeptFile &file : kept)
        if (sameFile(fileName, file.path))
            return QStringLiteral("o arquivo é %1.").arg(file.role);
    const QFileInfo target(fileName);
    if (target.isDir())
        return systemReason(EISDIR);
    if (target.exists() && !target.isWritable())
        return systemReason(EACCES);
    return {};
}

void stopExportsOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM})
        std::signal(signal, onStopSignal);
#ifndef Q_OS_WIN
    std::signal(SIGHUP, onStopSignal);
#endif
}

void throwIfStopped(const QString &fileName)
{
    if (stopRequest.load() != 0)
        throw ExportInterrupted(QStringLiteral("Exportação interrompida: nada foi gravado em %1.").arg(fileName));
}

void endByStopSignal()
{
    const int signal = stopRequest.load();
    if (signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    std::_Exit(128 + signal);
}

QString cannotWriteMessage(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o arquivo %1.\nErro: %2").arg(fileName, reason);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TargetFile::TargetFile(const QString &fileName, const KeptFiles &kept) : m_fileName(fileName)
{
    const QString refusal = outputRefusal(fileName, kept);
    if (!refusal.isEmpty())
        fail(refusal);
    {
        // Only the unique name and the permissions come from here: a
        // temporary file object holds its file open until it is destroyed,
        // and a library writes the file by its name.
        QTemporaryFile created(fileName + QStringLiteral(".XXXXXX"));
        created.setAutoRemove(false);
        if (!created.open())
            fail(created.errorString());
        m_temporaryName = created.fileName();
        m_slot = holdTemporary(m_temporaryName);
        if (!takeTargetPermissions(created, fileName)) {
            const int error = errno;
            created.remove();
            releaseTemporary(m_slot);
            fail(systemReason(error));
        }
    }
    m_file.setFileName(m_temporaryName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        const QString reason = m_file.errorString();
        QFile::remove(m_temporaryName);
        releaseTemporary(m_slot);
        fail(reason);
    }
    m_buffer.reserve(bufferSize);
}

TargetFile::~TargetFile()
{
    m_file.close();
    if (!m_committed)
        QFile::remove(m_temporaryName);
    releaseTemporary(m_slot);
}

void TargetFile::fail(const QString &reason) const
{
    throw ExportError(cannotWriteMessage(m_fileName, reason));
}

void TargetFile::write(const char *data, qsizetype size)
{
    if (m_buffer.size() + size > bufferSize)
        flushBuffer();
    if (size >= bufferSize)
        writeAll(data, size);
    else
        m_buffer.append(data, size);
}

void TargetFile::writeAll(const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 written = m_file.write(data, size);
        if (written < 0)
            fail(m_file.errorString());
        data += written;
        size -= written;
        m_position += written;
    }
    m_size = std::max(m_size, m_position);
}

void TargetFile::flushBuffer()
{
    writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
    if (m_position - m_writebackFrom >= writebackStep) {
        startWriteback(m_file);
        m_writebackFrom = m_position;
    }
}

void TargetFile::seek(qint64 to)
{
    flushBuffer();
    if (!m_file.seek(to))
        fail(m_file.errorString());
    m_position = to;
}

void TargetFile::closeFile()
{
    if (!m_file.flush())
        fail(m_file.errorString());
    m_file.close();
}

void TargetFile::releaseForWriter()
{
    flushBuffer();
    closeFile();
}

void TargetFile::commit()
{
    throwIfStopped(m_fileName);
    if (m_file.isOpen()) {
        flushBuffer();
        if (!m_file.flush())
            fail(m_file.errorString());
    } else if (!m_file.open(reopenForSync)) {
        // Written by a library: opened again to bring it to the disk.
        fail(m_file.errorString());
    }
    if (!syncToDisk(m_file))
        fail(systemReason(errno));
    closeFile();
    throwIfStopped(m_fileName);
    const QString reason = replaceTarget(m_temporaryName, m_fileName);
    if (!reason.isEmpty())
        fail(reason);
    m_committed = true;
}

} // namespace vellacor::exporting
