// The verification service as a real process on 127.0.0.1, over SQLite and
// the test PostgreSQL server, asked by an HTTP client and by a browser.

#include "connection.h"
#include "printregister.h"
#include "ratelimiter.h"
#include "testdb.h"
#include "verificationcode.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlError>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>
#include <unistd.h>

using namespace vellacor;
using namespace vellacor::testing;
using namespace vellacor::verification;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;
};

Answer get(const QString &url, const QList<QSslCertificate> &trusted = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        a.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return a;
}

// A running service; stopped when the test ends.
struct Service {
    QProcess process;
    QString base;

    bool start(const QString &ini)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", ini);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica"), {});
        if (!process.waitForStarted(5000))
            return false;
        while (process.waitForReadyRead(10000)) {
            const QByteArray line = process.readLine();
            const qsizetype at = line.indexOf("://") - (line.contains("https://") ? 5 : 4);
            if (at >= 0 && line.contains("://")) {
                base = QString::fromLatin1(line.mid(at).trimmed());
                return true;
            }
        }
        qWarning("%s", process.readAllStandardError().constData());
        return false;
    }
    ~Service()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

QString chromium()
{
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The page as a browser renders it (the DOM after parsing), by headless Chromium.
QString renderedText(const QString &url, const QTemporaryDir &dir)
{
    QProcess browser;
    QStringList args{"--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + dir.filePath("chromium-profile"), "--dump-dom", url};
    if (geteuid() == 0)
        args.prepend("--no-sandbox");  // Chromium refuses to start as root otherwise
    browser.start(chromium(), args);
    browser.waitForFinished(60000);
    return QString::fromUtf8(browser.readAllStandardOutput());
}

} // namespace

class TstVerifier : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString valid, cancelled, hostile;

    QString prepare(Dialect engine, const QString &extra = {})
    {
        DatabaseSettings s = freshDatabase(engine, dir, true);
        {
            Connection conn(s, "prepare");
            const PrintRegister reg(conn.name());
            valid = newCode();
            cancelled = newCode();
            hostile = newCode();
            const PrintEntry base{QString(), "111222333444", "2012", 1, documents::Certificate, "2ª via",
                                  "Natal, 20 de março de 2011", "Maria José da Silva"};
            PrintEntry a = base, b = base, c = base;
            a.code = valid;
            b.code = cancelled;
            c.code = hostile;
            c.printedName = "<script>alert(1)</script> O'Neil \"<b>MARIA</b>\"";
            reg.record({a, b, c}, 1001, "ESTACAO-01");
            reg.cancel(cancelled, "Folha inutilizada");
        }
        return writeIni(dir, s, "[verifier]\nlisten=127.0.0.1\nport=0\nthreads=2\n" + extra);
    }

private slots:
    void answersEachKindOfCode_data() { addEngineRows(); }
    void answersEachKindOfCode()
    {
        QFETCH(int, engine);
        Service service;
        QVERIFY(service.start(prepare(Dialect(engine))));

        const Answer ok = get(service.base + "validar?codigo=" + grouped(valid).toLower());
        QCOMPARE(ok.status, 200);
        const QString page = QString::fromUtf8(ok.body);
        QVERIFY(page.contains("Documento válido"));
        QVERIFY(page.contains("Maria José da Silva"));
        QVERIFY(page.contains("2ª via"));
        QVERIFY(page.contains("Natal, 20 de março de 2011"));
        QVERIFY(!page.contains("111222333444"));  // no document numbers on the public page

        QVERIFY(QString::fromUtf8(get(service.base + "validar?codigo=" + cancelled).body).contains("Documento cancelado"));

        QString wrong = valid;
        wrong[3] = wrong[3] == 'A' ? 'B' : 'A';
        QVERIFY(QString::fromUtf8(get(service.base + "validar?codigo=" + wrong).body).contains("digitado incorretamente"));

        for (const QString &code : {newCode(), QStringLiteral("abc"), QStringLiteral("%27%20OR%201=1--"),
                                    QString(3000, 'A')}) {
            const Answer a = get(service.base + "validar?codigo=" + code);
            QCOMPARE(a.status, 200);
            QVERIFY(QString::fromUtf8(a.body).contains("Código não encontrado"));
        }

        const QString markup = QString::fromUtf8(get(service.base + "validar?codigo=" + hostile).body);
        QVERIFY(!markup.contains("<script>"));
        QVERIFY(!markup.contains("<b>MARIA"));
        QVERIFY(markup.contains("&lt;script&gt;alert(1)&lt;/script&gt; O'Neil &quot;&lt;b&gt;MARIA&lt;/b&gt;&quot;"));

        const QJsonObject json = QJsonDocument::fromJson(get(service.base + "api/validar?codigo=" + valid).body).object();
        QCOMPARE(json["situacao"].toString(), QStringLiteral("valido"));
        QCOMPARE(json["nome"].toString(), QStringLiteral("Maria José da Silva"));
        QCOMPARE(json["ano"].toString(), QStringLiteral("2012"));
        QVERIFY(!json.contains("cpf") && !json.contains("num_inscricao"));
        const QJsonObject gone = QJsonDocument::fromJson(get(service.base + "api/validar?codigo=" + cancelled).body).object();
        QCOMPARE(gone["situacao"].toString(), QStringLiteral("cancelado"));
        QVERIFY(!gone.contains("nome"));
        QCOMPARE(QJsonDocument::fromJson(get(service.base + "api/validar?codigo=" + newCode()).body)
                     .object()["situacao"].toString(), QStringLiteral("nao_encontrado"));

        QCOMPARE(ok.headers.value("cache-control"), QByteArray("no-store"));
        QVERIFY(ok.headers.value("content-security-policy").contains("default-src 'none'"));
        QVERIFY(!ok.headers.value("content-security-policy").contains("unsafe-inline"));
        QCOMPARE(ok.headers.value("x-content-type-options"), QByteArray("nosniff"));
    }

    void refusesLookupsOverTheLimit()
    {
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite, "lookups=3\n")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        const Answer refused = get(service.base + "api/validar?codigo=" + valid);
        QCOMPARE(refused.status, 429);
        QVERIFY(refused.headers.value("retry-after").toInt() >= 1);
        QCOMPARE(QJsonDocument::fromJson(refused.body).object()["situacao"].toString(), QStringLiteral("limite_excedido"));
        QCOMPARE(get(service.base).status, 200);  // the form itself is not a look-up
    }

    void limiterRefillsOverAMinute()
    {
        RateLimiter limiter(60);
        const auto t0 = RateLimiter::Clock::now();
        int retry = 0;
        for (int i = 0; i < 60; ++i)
            QVERIFY(limiter.allow("a", &retry, t0));
        QVERIFY(!limiter.allow("a", &retry, t0));
        QCOMPARE(retry, 1);
        QVERIFY(limiter.allow("b", &retry, t0));  // per client
        QVERIFY(limiter.allow("a", &retry, t0 + std::chrono::milliseconds(1100)));
    }

    // A client that sends part of a request and goes quiet, or sends too
    // much, is cut off; the service goes on answering others.
    void slowAndOversizedRequestsAreCutOff()
    {
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite, "timeout=1\n")));
        const QUrl base(service.base);
        QTcpSocket slow;
        slow.connectToHost("127.0.0.1", quint16(base.port()));
        QVERIFY(slow.waitForConnected(5000));
        slow.write("GET /validar?codigo=");
        slow.flush();
        QVERIFY(slow.waitForDisconnected(5000));

        QTcpSocket big;
        big.connectToHost("127.0.0.1", quint16(base.port()));
        QVERIFY(big.waitForConnected(5000));
        big.write("GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(64 * 1024, 'a'));
        big.flush();
        QVERIFY(big.state() == QAbstractSocket::UnconnectedState || big.waitForDisconnected(5000));

        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
    }

    // The service's own account reads the register and may write nothing.
    void readOnlyAccountCannotWrite()
    {
        const QString ini = prepare(Dialect::PostgreSql);
        DatabaseSettings owner = postgresSettings();
        {
            Connection c(owner, "grant");
            exec(c.name(), "DROP ROLE IF EXISTS vellacor_verifica_t");
            exec(c.name(), "CREATE ROLE vellacor_verifica_t LOGIN PASSWORD 'leitura-t'");
            exec(c.name(), "GRANT SELECT ON ENEM_EMISSOES, DOLM_UNIDADES TO vellacor_verifica_t");
        }
        QFile f(ini);
        QVERIFY(f.open(QIODevice::Append));
        f.write("user=vellacor_verifica_t\npassword=leitura-t\n");
        f.close();
        Service service;
        QVERIFY(service.start(ini));
        QVERIFY(QString::fromUtf8(get(service.base + "validar?codigo=" + valid).body).contains("Documento válido"));

        DatabaseSettings reader = owner;
        reader.user = "vellacor_verifica_t";
        reader.password = "leitura-t";
        Connection c(reader, "reader");
        QSqlQuery q(c.database());
        QVERIFY(!q.exec("UPDATE ENEM_EMISSOES SET CANCELADO_EM = NULL"));
        QVERIFY(!q.exec("SELECT * FROM ENEM_CERTIFICADO"));  // not even reading candidates' data
    }

    void servesHttpsWithTheConfiguredCertificate()
    {
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", dir.filePath("tls.key"), "-out", dir.filePath("tls.pem")});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite, "certificate=tls.pem\nkey=tls.key\n")));
        QVERIFY(service.base.startsWith("https://"));
        const Answer a = get(service.base + "validar?codigo=" + valid, QSslCertificate::fromPath(dir.filePath("tls.pem")));
        QCOMPARE(a.status, 200);
        QVERIFY(QString::fromUtf8(a.body).contains("Documento válido"));
    }

    // A certificate that cannot be used stops the start with its reason.
    void unusableCertificateStopsTheStart()
    {
        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", prepare(Dialect::Sqlite, "certificate=nenhum.pem\nkey=nenhuma.key\n"));
        service.setProcessEnvironment(env);
        service.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica"), {});
        QVERIFY(service.waitForFinished(10000));
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 1);
        QVERIFY(QString::fromUtf8(service.readAllStandardError()).contains("certificado"));
    }

    void browserShowsTheFormAndAResult()
    {
        if (chromium().isEmpty())
            QFAIL("chromium is not installed");
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite)));
        const QString form = renderedText(service.base, dir);
        QVERIFY2(form.contains("Código de verificação"), qPrintable(form.left(500)));
        QVERIFY(form.contains("<input"));
        const QString result = renderedText(service.base + "validar?codigo=" + grouped(valid), dir);
        QVERIFY2(result.contains("Documento válido"), qPrintable(result.left(500)));
        QVERIFY(result.contains("Maria José da Silva"));
        const QString markup = renderedText(service.base + "validar?codigo=" + hostile, dir);
        QVERIFY(markup.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    }
};

QTEST_GUILESS_MAIN(TstVerifier)
#include "tst_verifier.moc"
