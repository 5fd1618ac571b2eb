// The LDAP directory against a real slapd on 127.0.0.1 (tests/fixtures/slapd):
// plain, StartTLS and ldaps, refused and failed binds, escaped names; and
// against a server that accepts and stays silent (tests/fixtures/silent).

#include "ldapdirectory.h"
#include "scriptedprompter.h"
#include "settings.h"
#include "silentserver.h"
#include "tfrmsenha.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>
#ifndef Q_OS_WIN
#include <signal.h>
#include <unistd.h>
#endif

using namespace vellacor;
using vellacor::testing::SilentServer;

// Checks LdapDirectory from its settings to the result a login window shows. initTestCase has to
// run first: it fills m_env with the slapd's addresses, CA files and password, and m_downUri with
// an address where nothing answers. One group of tests then asks the real server, the other a
// SilentServer with a limit of one second, where the answer must be Failed with a fixed text while
// the caller's event loop keeps running. An attempt given up at the deadline can outlive the call,
// so two of the tests wait for the global thread pool to drain.
class TstLdap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void authenticate_data();
    void authenticate();
    void directoryKindFromSettings();
    void silentServerFailsAtTheDeadline_data();
    void silentServerFailsAtTheDeadline();
    void signalsDoNotCutTheWaitShort();
    void loginWindowStaysLiveWhileTheDirectoryIsSilent();

private:
    DirectorySettings silentDirectory(const QString &scheme, int port, bool tls) const;

    QHash<QString, QString> m_env;
    QString m_downUri;
};

void TstLdap::initTestCase()
{
    QFile env(QDir(qEnvironmentVariable("VELLACOR_SERVERS_DIR")).filePath("ldap.env"));
    QVERIFY2(env.open(QIODevice::ReadOnly), "the slapd test server is not running (no ldap.env)");
    for (const QByteArray &line : env.readAll().split('\n')) {
        // Only the first equals sign splits the line, so values may hold more of them: "A=b=c"
        // gives the key A and the value "b=c". Blank lines (-1) and lines without a key (0) are
        // skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    // With an empty password the "right" rows would turn into empty-password rows and fail for a
    // misleading reason.
    QVERIFY(!m_env.value("LDAP_PASSWORD").isEmpty());

    // A port that nothing listens on: one the system hands out, released at once.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Once the probe is closed, connections to it are
    // refused at once instead of running into a timeout.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    m_downUri = QStringLiteral("ldap://127.0.0.1:%1").arg(port);
}

void TstLdap::authenticate_data()
{
    QTest::addColumn<QString>("transport");  // starttls, plain (TLS off), ldaps, down
    QTest::addColumn<QString>("ca");         // the server's CA, or "other" (an unrelated one)
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");   // right, wrong or empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");    // part of the failure text

    using S = DirectoryResult::Status;
    QTest::newRow("right password, StartTLS") << "starttls" << "ca" << "1001" << "right" << int(S::Accepted) << "";
    QTest::newRow("right password, ldaps") << "ldaps" << "ca" << "1002" << "right" << int(S::Accepted) << "";
    // An unrelated CA does not matter when no TLS is asked for.
    QTest::newRow("right password, TLS off") << "plain" << "other" << "1001" << "right" << int(S::Accepted) << "";
    // Must reach the same entry as "a,b=c" further down, whatever case the user types.
    QTest::newRow("upper-case name") << "starttls" << "ca" << "A,B=C" << "right" << int(S::Accepted) << "";
    QTest::newRow("wrong password") << "starttls" << "ca" << "1001" << "wrong" << int(S::Refused) << "";
    QTest::newRow("wrong password, ldaps") << "ldaps" << "ca" << "1001" << "wrong" << int(S::Refused) << "";
    QTest::newRow("unknown user") << "starttls" << "ca" << "4242" << "right" << int(S::Refused) << "";
    // The server grants unauthenticated binds: only refusing before the bind
    // keeps an empty password from passing.
    QTest::newRow("empty password") << "plain" << "ca" << "1001" << "" << int(S::Refused) << "";
    // Refused rather than Failed shows that the empty password is turned down before the server is
    // contacted.
    QTest::newRow("empty password, server down") << "down" << "ca" << "1001" << "" << int(S::Refused) << "";
    QTest::newRow("name with DN characters") << "starttls" << "ca" << "a,b=c" << "right" << int(S::Accepted) << "";
    // The star has to be taken literally; no entry bears that name, so the right password does not
    // help.
    QTest::newRow("wildcard name") << "starttls" << "ca" << "*" << "right" << int(S::Refused) << "";
    // Pasted unescaped into the bind name, the commas would add DN components of the user's
    // choosing. Escaped, the whole text is one value that matches no entry.
    QTest::newRow("name naming another entry")
        << "starttls" << "ca" << "1001,ou=people,dc=vellacor,dc=test" << "right" << int(S::Refused) << "";
    QTest::newRow("server down") << "down" << "ca" << "1001" << "right" << int(S::Failed) << "Can't contact LDAP server";
    // The empty message column accepts any failure text, as every string contains the empty one.
    // Only the status is pinned down here.
    QTest::newRow("untrusted certificate, StartTLS")
        << "starttls" << "other" << "1001" << "right" << int(S::Failed) << "";
    QTest::newRow("untrusted certificate, ldaps") << "ldaps" << "other" << "1001" << "right" << int(S::Failed) << "";
}

void TstLdap::authenticate()
{
    QFETCH(QString, transport);
    QFETCH(QString, ca);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, message);

    DirectorySettings s;
    s.kind = "ldap";
    s.bindTemplate = m_env.value("LDAP_BIND_TEMPLATE");
    s.caFile = m_env.value(ca == "other" ? "LDAP_OTHER_CA_FILE" : "LDAP_CA_FILE");
    // Every transport but "plain" asks for TLS. With an ldap address that means StartTLS, with an
    // ldaps address TLS from the first byte.
    s.tls = transport != "plain";
    s.uri = transport == "ldaps" ? m_env.value("LDAPS_URI") : transport == "down" ? m_downUri : m_env.value("LDAP_URI");
    const QString secret = m_env.value("LDAP_PASSWORD");
    // The wrong password is the right one with an "x" added, so a comparison that stopped at the
    // length of the right one would be caught.
    const QString typed = password == "right" ? secret : password == "wrong" ? secret + "x" : QString();

    const DirectoryResult result = LdapDirectory(s).authenticate(user, typed);
    QCOMPARE(int(result.status), status);
    if (result.status == DirectoryResult::Status::Failed) {
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
        // The typed text must not leak into the message. The check covers the "wrong" rows too,
        // since their password contains the secret.
        QVERIFY(!result.message.contains(secret));
    } else {
        QVERIFY(result.message.isEmpty());
    }
}

void TstLdap::directoryKindFromSettings()
{
    DirectorySettings s;
    s.kind = "ldap";
    s.uri = m_env.value("LDAP_URI");
    s.bindTemplate = m_env.value("LDAP_BIND_TEMPLATE");
    s.caFile = m_env.value("LDAP_CA_FILE");
    // Goes through the factory, so it also proves that the kind "ldap" leads to a directory that
    // can log in.
    QVERIFY(Directory::create(s)->authenticate("1003", m_env.value("LDAP_PASSWORD")).accepted());
}

DirectorySettings TstLdap::silentDirectory(const QString &scheme, int port, bool tls) const
{
    DirectorySettings s;
    s.kind = "ldap";
    s.bindTemplate = m_env.value("LDAP_BIND_TEMPLATE");
    s.caFile = m_env.value("LDAP_CA_FILE");
    s.tls = tls;
    s.uri = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
    // Short, to keep the tests quick. The expected text "não respondeu em 1 segundo" depends on
    // this value.
    s.timeoutSeconds = 1;
    return s;
}

void TstLdap::silentServerFailsAtTheDeadline_data()
{
    QTest::addColumn<QString>("mode");  // how the server keeps quiet: silent, starttls
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("tls");
    // The rows stop the conversation at different steps: in the TLS handshake, with or without
    // StartTLS before it, at the StartTLS request, or at the bind. The deadline has to cover each
    // of them.
    QTest::newRow("ldaps, silent in the handshake") << "silent" << "ldaps" << true;
    QTest::newRow("StartTLS granted, silent in the handshake") << "starttls" << "ldap" << true;
    QTest::newRow("StartTLS never answered") << "silent" << "ldap" << true;
    QTest::newRow("TLS off, bind never answered") << "silent" << "ldap" << false;
}

void TstLdap::silentServerFailsAtTheDeadline()
{
    QFETCH(QString, mode);
    QFETCH(QString, scheme);
    QFETCH(bool, tls);
    SilentServer server(mode);
    QVERIFY(server.port() > 0);
    DirectorySettings s = silentDirectory(scheme, server.port(), tls);

    int ticks = 0;
    QTimer tick;
    // In the one second of waiting this timer can fire about 20 times. Asking for 5 leaves room
    // for a slow machine, yet a blocked event loop would give none.
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start();
    QElapsedTimer clock;
    clock.start();
    const DirectoryResult result = LdapDirectory(s).authenticate("1001", "qualquer");
    const qint64 waited = clock.elapsed();

    QCOMPARE(int(result.status), int(DirectoryResult::Status::Failed));
    QCOMPARE(result.message, "O servidor do diretório " + s.uri + " não respondeu em 1 segundo.");
    // Well above the limit of one second, so a busy machine does not fail the test, but low enough
    // to expose a wait that ignores the deadline.
    QVERIFY2(waited < 5000, qPrintable(QString::number(waited)));
    QVERIFY2(ticks >= 5, "the event loop stood still while the directory was asked");
    // The attempt left behind ends by itself soon after, or the program
    // could never end.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));

    // The attempt left behind does not reach into the next one.
    s.uri = m_env.value(tls && scheme == "ldaps" ? "LDAPS_URI" : "LDAP_URI");
    // The real server gets a generous limit, so that a slow answer is not mistaken for
    // interference from the abandoned attempt.
    s.timeoutSeconds = 15;
    QVERIFY(LdapDirectory(s).authenticate("1001", m_env.value("LDAP_PASSWORD")).accepted());
}

#ifndef Q_OS_WIN
// A signal that reaches the attempt's thread while it waits (a child ending,
// a handler installed without SA_RESTART) interrupts its poll: the wait goes
// on to the deadline instead of reading as a server that cannot be reached.
void TstLdap::signalsDoNotCutTheWaitShort()
{
    // Zero-initialised, so SA_RESTART is not set. The handler does nothing but must exist: an
    // ignored signal interrupts no call, and the default action of SIGUSR1 ends the process.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    struct sigaction before {};
    QVERIFY(sigaction(SIGUSR1, &quiet, &before) == 0);

    SilentServer server;
    QVERIFY(server.port() > 0);
    const DirectorySettings s = silentDirectory("ldaps", server.port(), true);
    std::atomic<bool> waiting{true};
    // The initialiser of mainThread runs in the creating thread, before the new one starts, so it
    // holds the test's own thread id and not the interrupter's.
    std::thread interrupter([&waiting, mainThread = gettid()] {
        while (waiting) {
            // The id of the attempt's thread is not known here, so every thread except the test's
            // and this one gets the signal. The list is read anew each round because that thread
            // appears only once authenticate is under way.
            for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (const pid_t tid = pid_t(task.toInt()); tid != gettid() && tid != mainThread)
                    tgkill(getpid(), tid, SIGUSR1);
            // A pause of 20 ms gives up to 50 signals within the one-second limit, so the wait is
            // cut into many times and not just once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const DirectoryResult result = LdapDirectory(s).authenticate("1001", "qualquer");
    waiting = false;
    // The order matters: the interrupter is joined and the pool drained before the old handler
    // returns. A signal arriving after that would meet the earlier action, which by default ends
    // the process.
    interrupter.join();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
    sigaction(SIGUSR1, &before, nullptr);

    // A poll error taken for a connection failure would give another text, so the message alone
    // tells the two apart.
    QCOMPARE(result.message, "O servidor do diretório " + s.uri + " não respondeu em 1 segundo.");
}
#else
void TstLdap::signalsDoNotCutTheWaitShort() { QSKIP("no signals on Windows"); }
#endif

void TstLdap::loginWindowStaysLiveWhileTheDirectoryIsSilent()
{
    ScriptedPrompter *boxes = ScriptedPrompter::installNew();
    SilentServer server;
    QVERIFY(server.port() > 0);
    const DirectorySettings s = silentDirectory("ldaps", server.port(), true);
    // The directory fails, so the user table is never read.
    TFrmSenha window(std::make_unique<LdapDirectory>(s), QStringLiteral("nenhuma"), nullptr,
                     [] { return QStringLiteral("estacao-07"); });
    window.show();
    QTest::keyClicks(window.findChild<QLineEdit *>("edtMatricula"), "1001");
    QTest::keyClicks(window.findChild<QLineEdit *>("edtSenha"), "qualquer");
    QPushButton *ok = window.findChild<QPushButton *>("btnOK");

    bool waitCursor = false, buttonsOff = false;
    QTimer probe;
    probe.setInterval(50);
    connect(&probe, &QTimer::timeout, this, [&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        // The flags only ever go from false to true: cursor and buttons are back to normal when
        // the click returns, so the state must be caught while the attempt runs.
        waitCursor = waitCursor || (cursor && cursor->shape() == Qt::WaitCursor);
        buttonsOff = buttonsOff || (!ok->isEnabled() && !window.findChild<QPushButton *>("btnCancelar")->isEnabled());
        window.reject();  // Esc meanwhile does not end the login under the attempt
    });
    probe.start();
    // click() comes back only when the attempt is over. The probe fires in between because the
    // wait keeps handling events.
    ok->click();
    probe.stop();

    QVERIFY(waitCursor);
    QVERIFY(buttonsOff);
    // The wait cursor belongs to the whole application, so one left behind would outlive the
    // failed login.
    QVERIFY(!QGuiApplication::overrideCursor());
    // A failure like any other of the directory: its text, the window open.
    QCOMPARE(boxes->shown.size(), 1);
    QCOMPARE(boxes->shown.first().kind, QString("notice"));
    QCOMPARE(boxes->lastText(), "O servidor do diretório " + s.uri + " não respondeu em 1 segundo.");
    QVERIFY(window.isVisible());
    QVERIFY(ok->isEnabled());
    QVERIFY(!window.succeeded());
}

QTEST_MAIN(TstLdap)
#include "tst_ldap.moc"
