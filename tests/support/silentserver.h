#pragma once
// A server on 127.0.0.1 that accepts connections and never answers
// (tests/fixtures/silent), started by the test that needs it and stopped with
// this object. A Windows test program under Wine gets no output of a Linux
// program, so there it uses the servers of the "silent" fixture
// (<servers>/silent.env), which CTest starts.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace vellacor::testing {

class SilentServer {
public:
    // mode: "silent" (says nothing) or "starttls" (grants LDAP StartTLS, then
    // says nothing). port() is 0 when the server did not start.
    explicit SilentServer(const QString &mode = QStringLiteral("silent"))
    {
#ifdef Q_OS_WIN
        QFile env(qEnvironmentVariable("VELLACOR_SERVERS_DIR") + QStringLiteral("/silent.env"));
        const QByteArray key = mode.toUpper().toLatin1() + "_PORT=";
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &line : env.readAll().split('\n'))
                if (line.startsWith(key))
                    m_port = line.mid(key.size()).trimmed().toInt();
        return;
#endif
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(VELLACOR_SOURCE_DIR "/tests/fixtures/silent/silent.py"), QStringLiteral("--mode"), mode});
        if (!m_process.waitForStarted(10000))
            return;
        while (m_process.waitForReadyRead(10000) || m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                m_port = line.mid(5).toInt();
                return;
            }
        }
    }
    ~SilentServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace vellacor::testing
