#include "exportfile.h"

#include "exportwriters.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellacor::exporting {

namespace {

constexpr qsizetype bufferSize = 1 << 20;

// The permissions a newly created file gets (0666 less the umask), or those
// of the file it replaces.
mode_t targetMode(const QByteArray &target)
{
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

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
    const QByteArray target = QFile::encodeName(fileName);
    QByteArray pattern = target + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0)
        fail(systemReason(errno));
    m_encodedTemporary = pattern;
    m_temporaryName = QFile::decodeName(pattern);
    if (::fchmod(m_fd, targetMode(target)) != 0) {
        const int error = errno;
        ::close(m_fd);
        ::unlink(m_encodedTemporary.constData());
        fail(systemReason(error));
    }
    m_buffer.reserve(bufferSize);
}

TargetFile::~TargetFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_encodedTemporary.isEmpty())
        ::unlink(m_encodedTemporary.constData());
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
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(systemReason(errno));
        }
        data += written;
        size -= written;
    }
}

void TargetFile::flushBuffer()
{
    writeAll(m_buffer.constData(), m_buffer.size());
    m_buffer.resize(0);
}

void TargetFile::closeDescriptor()
{
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        fail(systemReason(errno));
}

void TargetFile::releaseForWriter()
{
    flushBuffer();
    closeDescriptor();
}

void TargetFile::commit()
{
    if (m_fd >= 0) {
        flushBuffer();
    } else {
        // Written by a library: opened again to bring it to the disk.
        m_fd = ::open(m_encodedTemporary.constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            fail(systemReason(errno));
    }
    if (::fsync(m_fd) != 0)
        fail(systemReason(errno));
    closeDescriptor();
    // On the same file system the rename replaces the target in one step.
    if (std::rename(m_encodedTemporary.constData(), QFile::encodeName(m_fileName).constData()) != 0)
        fail(systemReason(errno));
    m_committed = true;
}

QString createdMessage(const QString &fileName)
{
    return QStringLiteral("O ARQUIVO: ") + fileName + QStringLiteral(" FOI CRIADO COM SUCESSO.");
}

} // namespace vellacor::exporting
