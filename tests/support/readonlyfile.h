#pragma once
// A file its user may not write, while the object lives: read-only
// permissions and, for root (whom permissions do not stop), the immutable
// attribute as well. Both are taken back at the end, so the test's folder
// can be removed.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vellacor::testing {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path) : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0)
            m_immutable = setImmutable(true);
        m_held = ::access(QFile::encodeName(path).constData(), W_OK) != 0;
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
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QString m_path;
    bool m_immutable = false;
    bool m_held = false;
};

} // namespace vellacor::testing
