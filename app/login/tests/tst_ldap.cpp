// The LDAP directory against a real slapd on 127.0.0.1 (tests/fixtures/slapd):
// plain, StartTLS and ldaps, refused and failed binds, escaped names.

#include "ldapdirectory.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellacor;

class TstLdap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void authenticate_data();
    void authenticate();
    void directoryKindFromSettings();

private:
    QHash<QString, QString> m_env;
    QString m_downUri;
};

void TstLdap::initTestCase()
{
    QFile env(QDir(qEnvironmentVariable("VELLACOR_SERVERS_DIR")).filePath("ldap.env"));
    QVERIFY2(env.open(QIODevice::ReadOnly), "the slapd test server is not running (no ldap.env)");
    for (const QByteArray &line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QVERIFY(!m_env.value("LDAP_PASSWORD").isEmpty());

    // A port that nothing listens on: one the system hands out, released at once.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(bind(probe, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    close(probe);
    m_downUri = QStringLiteral("ldap://127.0.0.1:%1").arg(ntohs(address.sin_port));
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
    QTest::newRow("upper-case name") << "starttls" << "ca" << "A,B=C" << "right" << int(S::Accepted) << "";
    QTest::newRow("wrong password") << "starttls" << "ca" << "1001" << "wrong" << int(S::Refused) << "";
    QTest::newRow("wrong password, ldaps") << "ldaps" << "ca" << "1001" << "wrong" << int(S::Refused) << "";
    QTest::newRow("unknown user") << "starttls" << "ca" << "4242" << "right" << int(S::Refused) << "";
    // The server grants unauthenticated binds: only refusing before the bind
    // keeps an empty password from passing.
    QTest::newRow("empty password") << "plain" << "ca" << "1001" << "" << int(S::Refused) << "";
    QTest::newRow("empty password, server down") << "down" << "ca" << "1001" << "" << int(S::Refused) << "";
    QTest::newRow("name with DN characters") << "starttls" << "ca" << "a,b=c" << "right" << int(S::Accepted) << "";
    QTest::newRow("wildcard name") << "starttls" << "ca" << "*" << "right" << int(S::Refused) << "";
    QTest::newRow("name naming another entry")
        << "starttls" << "ca" << "1001,ou=people,dc=vellacor,dc=test" << "right" << int(S::Refused) << "";
    QTest::newRow("server down") << "down" << "ca" << "1001" << "right" << int(S::Failed) << "Can't contact LDAP server";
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
    s.tls = transport != "plain";
    s.uri = transport == "ldaps" ? m_env.value("LDAPS_URI") : transport == "down" ? m_downUri : m_env.value("LDAP_URI");
    const QString secret = m_env.value("LDAP_PASSWORD");
    const QString typed = password == "right" ? secret : password == "wrong" ? secret + "x" : QString();

    const DirectoryResult result = LdapDirectory(s).authenticate(user, typed);
    QCOMPARE(int(result.status), status);
    if (result.status == DirectoryResult::Status::Failed) {
        QVERIFY2(result.message.contains(message), qPrintable(result.message));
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
    QVERIFY(Directory::create(s)->authenticate("1003", m_env.value("LDAP_PASSWORD")).accepted());
}

QTEST_MAIN(TstLdap)
#include "tst_ldap.moc"
