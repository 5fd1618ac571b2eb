#include "exportfile.h"

#include "exportwriters.h"

#include <QFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellacor::exporting {

namespace {

constexpr qsizetype bufferSize = 1 << 20;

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

// On the same file system the rename replaces the target in one step.
QString replaceTarget(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return systemReason(errno);
}
#endif

} // namespace

QString cannotWriteMessage(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Não foi possível gravar o arquivo %1.\nErro: %2").arg(fileName, reason);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TargetFile::TargetFile(const QString &fileName) : m_fileName(fileName)
{
    {
        // Only the unique name and the permissions come from here: a
        // temporary file object holds its file open until it is destroyed,
        // and a library writes the file by its name.
        QTemporaryFile created(fileName + QStringLiteral(".XXXXXX"));
        created.setAutoRemove(false);
        if (!created.open())
            fail(created.errorString());
        m_temporaryName = created.fileName();
        if (!takeTargetPermissions(created, fileName)) {
            const int error = errno;
            created.remove();
            fail(systemReason(error));
        }
    }
    m_file.setFileName(m_temporaryName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        const QString reason = m_file.errorString();
        QFile::remove(m_temporaryName);
        fail(reason);
    }
    m_buffer.reserve(bufferSize);
}

TargetFile::~TargetFile()
{
    m_file.close();
    if (!m_committed)
        QFile::remove(m_temporaryName);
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
    }
}

void TargetFile::flushBuffer()
{
    writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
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
    const QString reason = replaceTarget(m_temporaryName, m_fileName);
    if (!reason.isEmpty())
        fail(reason);
    m_committed = true;
}

QString createdMessage(const QString &fileName)
{
    return QStringLiteral("O ARQUIVO: ") + fileName + QStringLiteral(" FOI CRIADO COM SUCESSO.");
}

} // namespace vellacor::exporting
