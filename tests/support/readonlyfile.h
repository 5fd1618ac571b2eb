#pragma once
// A file its user may not write, while the object lives: read-only
// permissions (the read-only attribute on Windows) and, for root on Linux
// (whom permissions do not stop), the immutable attribute as well. Both are
// taken back at the end, so the test's folder can be removed.

#include <QFile>
#include <QFileInfo>
#include <QString>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vellacor::testing {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
#ifdef Q_OS_WIN
        m_held = !QFileInfo(path).isWritable();
#else
        if (::geteuid() == 0)
            m_immutable = setImmutable(true);
        m_held = ::access(QFile::encodeName(path).constData(), W_OK) != 0;
#endif
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // False where the file could not be made unwritable (root on a file
    // system without the attribute): the test has nothing to show there.
    bool held() const { return m_held; }

private:
    bool setImmutable([[maybe_unused]] bool on) const
    {
#ifdef Q_OS_WIN
        return false;
#else
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
#endif
    }

    QString m_path;
    bool m_immutable = false;
    bool m_held = false;
};

} // namespace vellacor::testing
