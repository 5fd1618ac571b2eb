#pragma once
// A proxy on 127.0.0.1 in front of a test server that cuts or silences the
// server's answers after a given number of bytes (tests/fixtures/cut),
// started by the test that needs it and stopped with this object.

#include <QProcess>
#include <QString>
#include <QtTest>

namespace vellacor::testing {

class CutProxy {
public:
    explicit CutProxy(int targetPort)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(VELLACOR_SOURCE_DIR "/tests/fixtures/cut/cutproxy.py"),
                         QStringLiteral("--target-port"), QString::number(targetPort)});
        if (!m_process.waitForStarted(10000))
            return;
        const QByteArray line = reply();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    ~CutProxy()
    {
        m_process.closeWriteChannel();  // the proxy ends with its input
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    CutProxy(const CutProxy &) = delete;
    CutProxy &operator=(const CutProxy &) = delete;

    // 0 when the proxy did not start.
    int port() const { return m_port; }

    // After `bytes` more bytes of the server's answers the connection is
    // closed at both ends; later connections pass.
    bool cutAfter(qint64 bytes) { return command(QStringLiteral("cut %1").arg(bytes)); }
    // After `bytes` more bytes nothing passes either way and both ends stay
    // open, until pass().
    bool stallAfter(qint64 bytes) { return command(QStringLiteral("stall %1").arg(bytes)); }
    bool pass() { return command(QStringLiteral("pass")); }

private:
    QByteArray reply()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(10000))
                return {};
        return m_process.readLine().trimmed();
    }
    bool command(const QString &line)
    {
        m_process.write(line.toUtf8() + '\n');
        return reply() == "OK";
    }

    QProcess m_process;
    int m_port = 0;
};

} // namespace vellacor::testing
