// The verification service as a real process on 127.0.0.1, over SQLite and
// the test PostgreSQL server, asked by an HTTP client and by a browser.

#include "connection.h"
#include "demo.h"
#include "schema.h"
#include "printregister.h"
#include "ratelimiter.h"
#include "testdb.h"
#include "verificationcode.h"
#include "verificationpages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <signal.h>
#include <unistd.h>

using namespace vellacor;
using namespace vellacor::testing;
using namespace vellacor::verification;

namespace {

// The result of one finished HTTP request. The status stays 0 when no HTTP answer came at all
// (connection refused, TLS refused, timeout), so a comparison with an expected status then fails
// by itself. Header names are stored in lower case and must be looked up that way.
struct Answer {
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers;
};

// Blocks the test in a local event loop until the reply is finished. Each call has its own access
// manager, so no connection is reused from one call to the next; tests that need a kept connection
// use askOn() or raw sockets. The loop runs the thread's other events too, so requests started
// earlier with another manager move on during the call.
Answer get(const QString &url, const QList<QSslCertificate> &trusted = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    // A transfer that stalls for 10 seconds is aborted, which also emits finished; without this a
    // silent service would keep the loop below running for good.
    request.setTransferTimeout(10000);
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities for the one request. A self-signed certificate
        // passes because it is itself in the list, while certificates from the system's
        // authorities would not.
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

// A running service; stopped when the test ends. `wrapper` runs before the
// program (prlimit, setpriv).
struct Service {
    QProcess process;
    // The address as the service printed it. Tests append paths such as "validar" straight to it,
    // so it has to end with a slash.
    QString base;
    // Read from the printed address, because the usual configuration asks for port 0 and the
    // system picks a free one.
    quint16 port = 0;
    QByteArray log;  // standard error so far

    // Runs the service on the configuration file `ini` and returns once it has printed its address
    // on standard output, which is the sign that it listens. False when the process does not
    // start, or ends or goes quiet for 10 seconds without an address; its standard error then goes
    // to the test log.
    bool start(const QString &ini, const QStringList &wrapper = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", ini);
        process.setProcessEnvironment(env);
        QStringList command = wrapper;
        command << QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica");
        // The program is the last element, so a wrapper receives it as its arguments: {"prlimit",
        // "--nofile=128:128", "--"} runs prlimit with the limit, "--" and the service's path. With
        // no wrapper, takeFirst() yields the service itself. The list is passed by reference, so
        // start() sees it without the element taken.
        process.start(command.takeFirst(), command);
        if (!process.waitForStarted(5000))
            return false;
        process.setReadChannel(QProcess::StandardOutput);
        while (process.waitForReadyRead(10000)) {
            const QByteArray line = process.readLine();
            const qsizetype at = line.indexOf("://") - (line.contains("https://") ? 5 : 4);
            if (at >= 0 && line.contains("://")) {
                base = QString::fromLatin1(line.mid(at).trimmed());
                port = quint16(QUrl(base).port());
                return true;
            }
        }
        qWarning("%s", process.readAllStandardError().constData());
        return false;
    }
    // Reading standard error empties the process's buffer, so each call adds the new part to `log`
    // and returns everything since the start. The output arrives through the event loop, hence the
    // callers poll this with QTRY_VERIFY.
    QByteArray errors()
    {
        log += process.readAllStandardError();
        return log;
    }
    // Asks for an orderly end first and kills only after 5 seconds, then waits again so that the
    // process is gone before the QProcess is destroyed. When a test has already ended the service
    // itself, these calls find nothing running and do nothing.
    ~Service()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

// What a raw exchange on one connection brought back: the bytes, and whether
// the service closed the connection within the wait.
struct Exchange {
    QByteArray reply;
    // Also false when the connection could not be made; the empty reply then yields status 0.
    bool closed = false;
};

// Sends `request` as it is and reads until the service closes the connection
// or stays silent for `quietMs`.
Exchange exchange(quint16 port, const QByteArray &request, int quietMs = 1500)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Exchange e;
    if (!socket.waitForConnected(5000))
        return e;
    socket.write(request);
    socket.flush();
    QElapsedTimer total;
    total.start();
    // Bounds the whole exchange at 15 seconds, in case the service keeps sending and the quiet
    // period never comes.
    while (total.elapsed() < 15000) {
        if (!socket.waitForReadyRead(quietMs)) {
            // The wait fails both on silence and on a closed connection; the socket's state tells
            // the two apart.
            e.closed = socket.state() == QAbstractSocket::UnconnectedState;
            break;
        }
        e.reply += socket.readAll();
    }
    e.reply += socket.readAll();
    return e;
}

// The status code follows the 9 characters of "HTTP/1.1 ": in "HTTP/1.1 405 Method Not Allowed"
// the three characters from position 9 are "405". An empty reply or one that is not HTTP gives 0.
int statusOf(const QByteArray &reply)
{
    return reply.startsWith("HTTP/1.") ? reply.mid(9, 3).toInt() : 0;
}

// Asks for `path` on a connection kept open and reads the whole answer
// (by its Content-Length); the status, 0 when none came within 10 s.
int askOn(QTcpSocket &socket, const QString &path)
{
    socket.write(QStringLiteral("GET %1 HTTP/1.1\r\nHost: t\r\n\r\n").arg(path).toLatin1());
    QByteArray reply;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end >= 0) {
            // The head is put in lower case, so the length is found however the service writes the
            // header's name. Until the blank line has arrived, nothing is evaluated and the loop
            // reads on.
            const QByteArray head = reply.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\n', at) - at - 15).trimmed().toInt();
            // Complete means the head, the 4 bytes of the blank line and the body: with the head
            // ending at 120 and a length of 50, 174 bytes. Stopping earlier would leave the rest
            // in the socket, to be taken for the start of the next answer on the same connection.
            if (reply.size() >= end + 4 + length)
                return statusOf(reply);
        }
        // Each wait gets only what is left of the 10 seconds, so an answer arriving in pieces
        // cannot stretch the limit.
        if (!socket.waitForReadyRead(10000 - int(waited.elapsed())))
            break;
        reply += socket.readAll();
    }
    return 0;
}

// Finds a header by name in any case and returns the first match without surrounding blanks; from
// "Allow: GET, HEAD\r" with the name "Allow" it cuts 6 characters and trims the rest to "GET,
// HEAD". Only the head is searched, never the body. Empty when the header is absent.
QByteArray headerOf(const QByteArray &reply, const QByteArray &name)
{
    const QByteArray head = reply.left(reply.indexOf("\r\n\r\n"));
    for (const QByteArray &line : head.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// A PostgreSQL session of the test, for locking, pausing and inspecting the
// service's own sessions.
struct Admin {
    Connection conn{postgresSettings(), "admin"};
    // A failed statement is only logged and the query is returned all the same, without rows.
    // Setup steps that may fail harmlessly rely on this; a failure that matters shows up in the
    // checks that follow.
    QSqlQuery run(const QString &sql)
    {
        QSqlQuery q(conn.database());
        if (!q.exec(sql))
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return q;
    }
    // The backends of a role in the test database.
    QList<int> backendsOf(const QString &role)
    {
        // Restricted to the current database, because roles are shared by the whole server and the
        // same role could have sessions elsewhere. A stopped process is still listed here.
        QSqlQuery q = run(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE usename = '%1' "
                                         "AND datname = current_database() ORDER BY pid").arg(role));
        QList<int> pids;
        while (q.next())
            pids << q.value(0).toInt();
        return pids;
    }
    // Makes the role anew with read access to two tables and nothing else. Those tables must
    // already exist, so this comes after prepare().
    void createReader(const QString &role)
    {
        // PostgreSQL refuses to drop a role that still holds privileges, so the grants of an
        // earlier run go first. When the role does not exist yet, this statement fails and run()
        // merely logs it.
        run(QStringLiteral("DROP OWNED BY %1").arg(role));
        run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'leitura-t'").arg(role));
        run(QStringLiteral("GRANT SELECT ON ENEM_EMISSOES, DOLM_UNIDADES TO %1").arg(role));
    }
};

// The role the service logs in with in the PostgreSQL tests. Its sessions are counted and picked
// out by this name, so nothing else may be connected under it in the test database meanwhile.
constexpr auto Reader = "vellacor_verifica_t";

// The first of the two names found on the PATH, or empty, which the browser test turns into a
// failure.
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
    // The profile lies in the test's temporary directory, so the user's own browser profile is
    // neither read nor locked. With --dump-dom the browser prints the parsed document as markup:
    // text holding "<" comes out as "&lt;", whereas a real element comes out as a tag.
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

// The temporary directory is shared by the whole run, and prepare() writes the configuration, the
// database and the three codes anew for the test that calls it. A code kept from before a second
// prepare() no longer matches the members, so each test reads them after its own call.
class TstVerifier : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Codes of the three prints recorded by prepare(): one in force, one cancelled, and one whose
    // printed name is HTML markup.
    QString valid, cancelled, hostile;

    // Sets up a fresh database with the three prints and returns the path of the configuration
    // file. `extra` is added at the end of the [verifier] lines and each of its lines needs its
    // own line break. Tests repeat a key there, such as threads or port, and count on the later
    // line to win.
    QString prepare(Dialect engine, const QString &extra = {})
    {
        DatabaseSettings s = freshDatabase(engine, dir, true);
        {
            // The inner block ends the life of this connection object before the service is
            // started on the same database.
            Connection conn(s, "prepare");
            const PrintRegister reg(conn.name());
            valid = newCode();
            cancelled = newCode();
            hostile = newCode();
            // The long number is stored with each print so that the test of the page can check
            // that it is not shown.
            const PrintEntry base{QString(), "111222333444", "2012", 1, documents::Certificate, "2ª via",
                                  "Natal, 20 de março de 2011", "Maria José da Silva"};
            PrintEntry a = base, b = base, c = base;
            a.code = valid;
            b.code = cancelled;
            c.code = hostile;
            // Holds a script element, an apostrophe, double quotes and a harmless tag, so that a
            // character left unescaped shows in the page's markup.
            c.printedName = "<script>alert(1)</script> O'Neil \"<b>MARIA</b>\"";
            reg.record({a, b, c}, 1001, "ESTACAO-01");
            reg.cancel(cancelled, "Folha inutilizada");
        }
        return writeIni(dir, s, "[verifier]\nlisten=127.0.0.1\nport=0\nthreads=2\n" + extra);
    }

    // PostgreSQL with the service under a role of its own, so that its
    // sessions can be told from the test's.
    QString preparePostgres(const QString &extra)
    {
        // The user and password lines concern the service alone; prepare() itself still records
        // the prints with the settings from freshDatabase().
        const QString ini = prepare(Dialect::PostgreSql,
                                    QStringLiteral("user=%1\npassword=leitura-t\n").arg(Reader) + extra);
        Admin().createReader(Reader);
        return ini;
    }

    // A self-signed certificate for 127.0.0.1; the [verifier] lines that serve it.
    QString tlsSettings()
    {
        QProcess openssl;
        // The address has to stand in subjectAltName, because the client checks the certificate
        // against 127.0.0.1. With -nodes the key is written without a passphrase, so the service
        // can load it unattended.
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                  "-keyout", dir.filePath("tls.key"), "-out", dir.filePath("tls.pem")});
        // A missing certificate ends the whole test program. QVERIFY cannot be used here, as it
        // returns without a value and this function has to return one.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            qFatal("openssl could not make a certificate");
        return QStringLiteral("certificate=tls.pem\nkey=tls.key\n");
    }

private slots:
    void answersEachKindOfCode_data() { addEngineRows(); }
    void answersEachKindOfCode()
    {
        QFETCH(int, engine);
        Service service;
        QVERIFY(service.start(prepare(Dialect(engine))));

        // Asked in groups and in lower case, although the code is recorded as newCode() gave it:
        // the service has to undo both before it looks the code up.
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
        // Changes the fourth character and nothing else, to B if it was A and to A otherwise, so
        // it surely differs. The answer must speak of a typing error, not of an unknown code,
        // which shows that the mistake is recognised from the code itself.
        wrong[3] = wrong[3] == 'A' ? 'B' : 'A';
        QVERIFY(QString::fromUtf8(get(service.base + "validar?codigo=" + wrong).body).contains("digitado incorretamente"));

        // In turn a well-formed code that was never recorded, one too short, the text ' OR 1=1--
        // in URL encoding, and 3000 letters. None of them is an HTTP error: the page comes with
        // status 200 and says that the code was not found.
        for (const QString &code : {newCode(), QStringLiteral("abc"), QStringLiteral("%27%20OR%201=1--"),
                                    QString(3000, 'A')}) {
            const Answer a = get(service.base + "validar?codigo=" + code);
            QCOMPARE(a.status, 200);
            QVERIFY(QString::fromUtf8(a.body).contains("Código não encontrado"));
        }

        const QString markup = QString::fromUtf8(get(service.base + "validar?codigo=" + hostile).body);
        QVERIFY(!markup.contains("<script>"));
        QVERIFY(!markup.contains("<b>MARIA"));
        // The name must still be readable, so the text is expected in full with its markup
        // escaped. Double quotes become &quot; and the apostrophe stays as it is.
        QVERIFY(markup.contains("&lt;script&gt;alert(1)&lt;/script&gt; O'Neil &quot;&lt;b&gt;MARIA&lt;/b&gt;&quot;"));

        const QJsonObject json = QJsonDocument::fromJson(get(service.base + "api/validar?codigo=" + valid).body).object();
        QCOMPARE(json["situacao"].toString(), QStringLiteral("valido"));
        QCOMPARE(json["nome"].toString(), QStringLiteral("Maria José da Silva"));
        QCOMPARE(json["ano"].toString(), QStringLiteral("2012"));
        QVERIFY(!json.contains("cpf") && !json.contains("num_inscricao"));
        const QJsonObject gone = QJsonDocument::fromJson(get(service.base + "api/validar?codigo=" + cancelled).body).object();
        QCOMPARE(gone["situacao"].toString(), QStringLiteral("cancelado"));
        // For a cancelled print the program learns the state but not whose document it was.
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
        // Three look-ups a minute means that one comes back every 20 seconds, so the fourth
        // request, sent right after the others, finds none left.
        QVERIFY(service.start(prepare(Dialect::Sqlite, "lookups=3\n")));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        const Answer refused = get(service.base + "api/validar?codigo=" + valid);
        QCOMPARE(refused.status, 429);
        QVERIFY(refused.headers.value("retry-after").toInt() >= 1);
        QCOMPARE(QJsonDocument::fromJson(refused.body).object()["situacao"].toString(), QStringLiteral("limite_excedido"));
        QCOMPARE(get(service.base).status, 200);  // the form itself is not a look-up
    }

    // Whatever a name holds, the JSON reads back as it was.
    void jsonCarriesAnyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Maria José da Silva";
        QTest::newRow("quotes and backslashes") << QStringLiteral("O\"Neil \\ \"Zé\" \\\\ fim\\");
        QTest::newRow("control characters") << QStringLiteral("linha\nnova\ttab\x01\x1f\r");
        // U+1F600 takes two UTF-16 units, which have to stay together on the way to UTF-8. U+2028
        // is a line separator that JSON allows inside a string.
        QTest::newRow("beyond Latin-1") << QStringLiteral("Ñandú \u00e7\u00e3 \U0001F600 \u2028");
        QTest::newRow("empty") << QString();
    }
    void jsonCarriesAnyName()
    {
        QFETCH(QString, name);
        FoundPrint print;
        print.code = newCode();
        print.printedName = name;
        // The added quote follows whatever the name ends with. In the row that ends in a
        // backslash, both characters must be escaped separately, or the quote would close the
        // string early.
        print.document = name + '"';
        LookupOutcome outcome;
        outcome.kind = LookupOutcome::Valid;
        outcome.record = print;
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(jsonAnswer(outcome), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json["nome"].toString(), name);
        QCOMPARE(json["documento"].toString(), name + '"');
        QCOMPARE(json["codigo"].toString(), grouped(print.code));
    }

    // The time is passed in, so the test needs no waiting. A limit of 60 a minute gives 60
    // look-ups at once and then one per second: the 61st at the same instant is told to wait 1
    // second, and 1.1 seconds later one is free again.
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
        // The request line is not even finished, so no handler of the service can have an answer
        // to give; only the timeout of 1 second ends this connection.
        slow.write("GET /validar?codigo=");
        slow.flush();
        QVERIFY(slow.waitForDisconnected(5000));

        QTcpSocket big;
        big.connectToHost("127.0.0.1", quint16(base.port()));
        QVERIFY(big.waitForConnected(5000));
        // 64 KiB in one header whose line never ends, so the service has to give up on size, or at
        // the latest on time.
        big.write("GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(64 * 1024, 'a'));
        big.flush();
        // The socket may have been closed already while flushing, and waitForDisconnected()
        // returns false for a socket that is not connected, so the state is looked at first.
        QVERIFY(big.state() == QAbstractSocket::UnconnectedState || big.waitForDisconnected(5000));

        // A request trickled in a byte at a time, never silent for long, is
        // cut off all the same.
        QTcpSocket trickle;
        trickle.connectToHost("127.0.0.1", quint16(base.port()));
        QVERIFY(trickle.waitForConnected(5000));
        QElapsedTimer since;
        since.start();
        trickle.write("GET / HTTP/1.1\r\nHost: t\r\n");
        // One byte at least every 300 ms keeps each silence well below the timeout of 1 second, so
        // only a limit on the whole request can end it. The wait for the disconnect also serves as
        // the pause between bytes. The loop gives up at 6 seconds, past the 4 allowed below, so a
        // service that never cuts off fails the test and does not hang it.
        while (trickle.state() == QAbstractSocket::ConnectedState && since.elapsed() < 6000) {
            trickle.write("X");
            trickle.flush();
            trickle.waitForDisconnected(300);
        }
        QVERIFY(since.elapsed() < 4000);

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
        // Appended text belongs to the last section of the file, so these lines count as
        // [verifier] settings only while that section stands at the end.
        QVERIFY(f.open(QIODevice::Append));
        f.write("user=vellacor_verifica_t\npassword=leitura-t\n");
        f.close();
        Service service;
        QVERIFY(service.start(ini));
        QVERIFY(QString::fromUtf8(get(service.base + "validar?codigo=" + valid).body).contains("Documento válido"));

        // The test now logs in as the service's role itself, so the refusals below come from
        // PostgreSQL and its grants, not from anything the service does.
        DatabaseSettings reader = owner;
        reader.user = "vellacor_verifica_t";
        reader.password = "leitura-t";
        Connection c(reader, "reader");
        QSqlQuery q(c.database());
        QVERIFY(!q.exec("UPDATE ENEM_EMISSOES SET CANCELADO_EM = NULL"));
        QVERIFY(!q.exec("SELECT * FROM ENEM_CERTIFICADO"));  // not even reading candidates' data
    }

    // HTTPS with the configured certificate: forward-secret suites only, and
    // browsers told to keep to HTTPS.
    void servesHttpsWithTheConfiguredCertificate()
    {
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite, tlsSettings())));
        QVERIFY(service.base.startsWith("https://"));
        const Answer a = get(service.base + "validar?codigo=" + valid, QSslCertificate::fromPath(dir.filePath("tls.pem")));
        QCOMPARE(a.status, 200);
        QVERIFY(QString::fromUtf8(a.body).contains("Documento válido"));
        QVERIFY(a.headers.value("strict-transport-security").startsWith("max-age="));

        const auto handshake = [&](const QString &cipher) {
            QProcess client;
            // The cipher option governs TLS 1.2 and older, so the version is fixed; under TLS 1.3
            // the handshake would succeed with a suite of its own and tell nothing. Closing the
            // input makes s_client end after the handshake, and its exit code is 0 only if that
            // succeeded.
            client.start("openssl", {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(service.port),
                                     "-tls1_2", "-cipher", cipher, "-brief"});
            client.closeWriteChannel();
            client.waitForFinished(10000);
            return client.exitCode() == 0;
        };
        QVERIFY(handshake("ECDHE-RSA-AES128-GCM-SHA256"));
        // This suite and the next exchange keys with the certificate's RSA key and so lack forward
        // secrecy; the one before uses ephemeral ECDHE.
        QVERIFY(!handshake("AES128-SHA"));
        QVERIFY(!handshake("AES256-GCM-SHA384"));
    }

    // Clients that open a TLS connection and never start the handshake, or
    // drop it at once, hold up no one else.
    void silentTlsClientsDoNotStopTheListener()
    {
        Service service;
        // With one thread, the 80 sockets and the real request share a single loop. If that loop
        // ever blocked on a handshake, the request would stall until its own 10 seconds ran out
        // and come back with status 0.
        QVERIFY(service.start(prepare(Dialect::Sqlite, tlsSettings() + "threads=1\nperclient=0\n")));
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < 80; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, service.port);
            QVERIFY(socket->waitForConnected(5000));
            // Every second socket is dropped at once, which leaves 40 broken connections and 40
            // that stay open and silent in the vector until the test ends.
            if (i % 2 == 0)
                socket->abort();
            silent.push_back(std::move(socket));
        }
        const Answer a = get(service.base + "validar?codigo=" + valid, QSslCertificate::fromPath(dir.filePath("tls.pem")));
        QCOMPARE(a.status, 200);
    }

    // One address holding connections by the hundred, more than the service
    // has descriptors for, keeps no other client out; its silent connections
    // are closed after the timeout.
    void oneClientCannotCrowdOthersOut()
    {
        Service service;
        // The limit of 128 descriptors is below the 200 connections that follow, while the share
        // of 8 per address leaves most of them free.
        QVERIFY(service.start(prepare(Dialect::Sqlite, "timeout=2\nperclient=8\n"),
                              {"prlimit", "--nofile=128:128", "--"}));
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < 200; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, service.port);
            crowd.push_back(std::move(socket));
        }
        // The connections are made asynchronously; the polling runs the event loop that completes
        // them. Only when none is still connecting is the crowd really there.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(crowd.begin(), crowd.end(), [](const auto &c) {
                                     return c->state() != QAbstractSocket::ConnectingState;
                                 }), 5000);
        QTcpSocket other;
        // Another loopback address makes this socket a different client for the service, as the
        // crowd comes from 127.0.0.1.
        QVERIFY(other.bind(QHostAddress("127.0.0.2"), 0));
        other.connectToHost(QHostAddress::LocalHost, service.port);
        QVERIFY(other.waitForConnected(5000));
        other.write(("GET /api/validar?codigo=" + valid + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n").toLatin1());
        QByteArray reply;
        // The request asks for the connection to be closed, so the wait fails soon after the
        // answer and the loop ends without using up its 5 seconds.
        while (other.waitForReadyRead(5000))
            reply += other.readAll();
        QCOMPARE(statusOf(reply), 200);
        // Beyond its share the crowd is turned away at once, and its share
        // is closed once silent for the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(crowd.begin(), crowd.end(), [](const auto &c) {
                                     return c->state() == QAbstractSocket::UnconnectedState;
                                 }), 6000);
    }

    // The serving threads share a fixed pool of database sessions.
    void usesAFixedPoolOfDatabaseSessions()
    {
        Service service;
        QVERIFY(service.start(preparePostgres("threads=4\npool=2\n")));
        QNetworkAccessManager nam;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 12; ++i)
            replies << nam.get(QNetworkRequest(QUrl(service.base + "api/validar?codigo=" + valid)));
        QTRY_VERIFY(std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }));
        for (QNetworkReply *r : replies)
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Four threads and 12 requests, yet exactly 2 sessions: the pool size decides, not the
        // number of threads or look-ups. The test's own session runs under another role and is not
        // counted.
        QCOMPARE(Admin().backendsOf(Reader).size(), 2);
    }

    // A look-up held up at the database is answered 503 at its deadline and
    // its statement cancelled, while the style sheet is still served; once
    // the database lets go, look-ups are answered again.
    void lookupHeldAtTheDatabaseMeetsItsDeadline()
    {
        Service service;
        QVERIFY(service.start(preparePostgres("threads=1\npool=1\ndeadline=1\n")));
        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        Admin admin;
        admin.run("BEGIN");
        // This lock conflicts even with a plain SELECT, so the service's look-up waits. It lasts
        // until the transaction ends, hence the BEGIN before it and the COMMIT later on the same
        // session.
        admin.run("LOCK TABLE ENEM_EMISSOES IN ACCESS EXCLUSIVE MODE");

        QNetworkAccessManager nam;
        QElapsedTimer waited;
        waited.start();
        QNetworkReply *held = nam.get(QNetworkRequest(QUrl(service.base + "api/validar?codigo=" + valid)));
        QTRY_VERIFY(!Admin().backendsOf(Reader).isEmpty());
        // Served by the only thread while the look-up is still waiting on the database, which
        // shows that the wait does not block the loop. It has to come back within the deadline of
        // 1 second for the next check to hold.
        QCOMPARE(get(service.base + "estilo.css").status, 200);
        QVERIFY(!held->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(held->isFinished(), 4000);
        QVERIFY(waited.elapsed() < 3000);
        QCOMPARE(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        QVERIFY(held->rawHeader("Retry-After").toInt() >= 1);
        QCOMPARE(QJsonDocument::fromJson(held->readAll()).object()["situacao"].toString(), QStringLiteral("indisponivel"));
        // The statement was cancelled, not left waiting for the lock.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            QSqlQuery q = admin.run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1' "
                                                   "AND state = 'active'").arg(Reader));
            return q.next() && q.value(0).toInt() == 0;
        }(), 3000);
        admin.run("COMMIT");
        // The pool has one session, so this passes only if the cancelled statement left the
        // service with a usable one.
        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
    }

    // A backend that stops answering holds up only the look-ups already
    // sent to it: once they are past their deadline, the look-ups of its
    // serving thread go through the other thread's session, and the stuck
    // session is given up and opened anew.
    void aStuckSessionIsBypassedAndReplaced()
    {
        Service service;
        QVERIFY(service.start(preparePostgres("threads=2\npool=2\ndeadline=1\n")));
        // One connection for each serving thread (each goes to the one with fewer).
        QTcpSocket first, second;
        // Both sockets stay open for the whole test, so each remains with the thread that accepted
        // it. The first look-up on each also makes sure that the sessions are open before they are
        // counted.
        for (QTcpSocket *s : {&first, &second}) {
            s->connectToHost(QHostAddress::LocalHost, service.port);
            QVERIFY(s->waitForConnected(5000));
            QCOMPARE(askOn(*s, "/api/validar?codigo=" + valid), 200);
        }
        const QList<int> backends = Admin().backendsOf(Reader);
        QCOMPARE(backends.size(), 2);
        ::kill(backends.first(), SIGSTOP);
        // Without this the stopped backend would stay behind on the server after a failed check.
        // The guard is declared after the service and therefore runs first, so the backend moves
        // again before the service is shut down.
        const auto resume = qScopeGuard([&] { ::kill(backends.first(), SIGCONT); });

        // The thread whose session stopped answers its look-up as unavailable
        // at the deadline; after that every look-up is answered in time.
        QList<int> statuses{askOn(first, "/api/validar?codigo=" + valid), askOn(second, "/api/validar?codigo=" + valid)};
        // Which of the two threads owned the stopped session is not known, so the order of the
        // answers is left out of account. One 503 is allowed, two are not.
        std::sort(statuses.begin(), statuses.end());
        QVERIFY2(statuses == QList<int>({200, 200}) || statuses == QList<int>({200, 503}),
                 qPrintable(QStringLiteral("%1 %2").arg(statuses[0]).arg(statuses[1])));
        for (int round = 0; round < 3; ++round)
            for (QTcpSocket *s : {&first, &second}) {
                QElapsedTimer took;
                took.start();
                QCOMPARE(askOn(*s, "/api/validar?codigo=" + valid), 200);
                // Below the deadline of 1 second: a look-up that was still sent to the stuck
                // session could not be answered that fast.
                QVERIFY(took.elapsed() < 900);
            }
        // A new session stands in for the stuck one, which is left to the server.
        QTRY_COMPARE_WITH_TIMEOUT(Admin().backendsOf(Reader).size(), 3, 5000);
        QTRY_VERIFY(service.errors().contains("a sessão é aberta de novo"));
    }

    // SIGTERM ends the service even while a look-up waits on a database
    // session that no longer moves.
    void stopsWhileALookupIsBlocked()
    {
        Service service;
        QVERIFY(service.start(preparePostgres("threads=1\npool=1\ndeadline=1\n")));
        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        const QList<int> backends = Admin().backendsOf(Reader);
        QCOMPARE(backends.size(), 1);
        ::kill(backends.first(), SIGSTOP);
        const auto resume = qScopeGuard([&] { ::kill(backends.first(), SIGCONT); });
        // The answer comes at the deadline, but the backend is still stopped, so from here on the
        // service holds a session that will not react to anything.
        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 503);
        QElapsedTimer stopping;
        stopping.start();
        service.process.terminate();
        QVERIFY(service.process.waitForFinished(5000));
        QVERIFY(stopping.elapsed() < 4000);
        // The service has to leave through its own exit path; a process ended by the signal itself
        // would be reported as CrashExit.
        QCOMPARE(service.process.exitStatus(), QProcess::NormalExit);
    }

    // A look-up that meets a session the server ended (a restart) runs again
    // on the reopened session.
    void lookupAfterTheSessionDiedIsRetried()
    {
        Service service;
        QVERIFY(service.start(preparePostgres("threads=1\npool=1\n")));
        QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        Admin admin;
        admin.run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'").arg(Reader));
        // Termination is only requested by the statement above, so the test waits until the
        // backend is really gone. Otherwise the look-up could still be answered by the old
        // session.
        QTRY_VERIFY(admin.backendsOf(Reader).isEmpty());
        const Answer a = get(service.base + "validar?codigo=" + valid);
        QCOMPARE(a.status, 200);
        QVERIFY(QString::fromUtf8(a.body).contains("Documento válido"));
    }

    // A database away at start is tried again until it is there; meanwhile
    // look-ups get a 503 that says so, to people and to programs.
    void databaseAwayAtStartIsWaitedFor()
    {
        DatabaseSettings late = postgresSettings();
        late.name = QStringLiteral("t_verifica_tarde");
        Admin admin;
        // A database left by an earlier run would be there at the start and defeat the test.
        admin.run("DROP DATABASE IF EXISTS t_verifica_tarde");
        Service service;
        QVERIFY(service.start(writeIni(dir, late, "[verifier]\nlisten=127.0.0.1\nport=0\nretry=1\n")));

        // The service has printed its address and answers although it has no database, so
        // listening does not depend on one.
        const Answer api = get(service.base + "api/validar?codigo=" + valid);
        QCOMPARE(api.status, 503);
        QCOMPARE(QJsonDocument::fromJson(api.body).object()["situacao"].toString(), QStringLiteral("indisponivel"));
        QVERIFY(api.headers.value("retry-after").toInt() >= 1);
        const Answer page = get(service.base + "validar?codigo=" + valid);
        QCOMPARE(page.status, 503);
        QVERIFY(page.headers.value("content-type").startsWith("text/html"));
        QVERIFY(QString::fromUtf8(page.body).contains("Serviço temporariamente indisponível"));
        QVERIFY(page.headers.value("retry-after").toInt() >= 1);
        QCOMPARE(page.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QVERIFY(page.headers.value("content-security-policy").contains("default-src 'none'"));
        QTRY_VERIFY(service.errors().contains("banco de dados"));

        admin.run("CREATE DATABASE t_verifica_tarde");
        {
            Connection c(late, "late");
            // The order matters: tables first, then the demo data, then the print that the look-up
            // has been asking for.
            schema::createTables(c.database(), c.dialect());
            demo::seedDemo(c.database());
            PrintEntry e{valid, "111222333444", "2012", 1, documents::Certificate, "", "Natal, 20 de março de 2011",
                         "Maria José da Silva"};
            PrintRegister(c.name()).record({e}, 1001, "ESTACAO-01");
        }
        // The look-up is repeated at each poll. It goes on giving 503 until the service, trying
        // again every second, finds the database and its tables.
        QTRY_COMPARE_WITH_TIMEOUT(get(service.base + "api/validar?codigo=" + valid).status, 200, 10000);
    }

    // Another socket already listens on the port, and the port line in `extra` replaces the 0 of
    // prepare(). The process is started directly, because Service::start() waits for an address
    // that is not printed here.
    void exitsWhenItCannotListen()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QProcess service;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", prepare(Dialect::Sqlite, QStringLiteral("port=%1\n").arg(taken.serverPort())));
        service.setProcessEnvironment(env);
        service.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica"), {});
        QVERIFY(service.waitForFinished(10000));
        QCOMPARE(service.exitCode(), 1);
        QVERIFY(QString::fromUtf8(service.readAllStandardError()).contains("escutar"));
    }

    // An SQLite database read under an account that may not write its folder,
    // with no desk holding the file open.
    void readsASqliteFileItMayNotWrite()
    {
        // Only the files this leaves in `dir` are wanted: they are copied to a folder whose
        // permissions can be changed without affecting the other tests.
        prepare(Dialect::Sqlite);
        QTemporaryDir folder(QDir::tempPath() + "/vellacor-leitura-XXXXXX");
        const QString database = folder.filePath("registro.db");
        QVERIFY(QFile::copy(QDir(dir.path()).entryInfoList({"t*.db"}).first().filePath(), database));
        const QString ini = folder.filePath("vellacor.ini");
        QVERIFY(QFile::copy(dir.filePath("vellacor.ini"), ini));
        // The temporary object writes the file when it is destroyed at the end of this statement,
        // which must happen before the file and its folder are made read-only below.
        QSettings(ini, QSettings::IniFormat).setValue("database/name", database);
        const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(database, readable));
        QVERIFY(QFile::setPermissions(ini, readable));
        // The folder comes last, since nothing can be created in it afterwards. It stays open to
        // other accounts because the service may run under one.
        QVERIFY(QFile::setPermissions(folder.path(), readable | enterable));
        // Gives the owner write access back so that the temporary folder can be removed. It is
        // declared after `folder` and before `service`, so it runs once the service has stopped
        // and before the removal.
        const auto writable = qScopeGuard([&] { QFile::setPermissions(folder.path(), readable | enterable | QFile::WriteOwner); });
        // As root, the account is nobody's: root may write anywhere.
        const QStringList account = geteuid() == 0
                                        ? QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}
                                        : QStringList{};
        Service service;
        QVERIFY(service.start(ini, account));
        const Answer a = get(service.base + "validar?codigo=" + valid);
        QCOMPARE(a.status, 200);
        QVERIFY(QString::fromUtf8(a.body).contains("Documento válido"));
        // The two are the copied database and the configuration file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);  // no journal files left behind
    }

    // Ambiguous framing is refused, other methods are told which ones serve,
    // and the connection ends when the client or its HTTP version says so.
    void speaksStrictHttp_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Whether the connection is closed by the time exchange() returns, that is, before 1.5
        // seconds of silence.
        QTest::addColumn<bool>("closes");
        // The chunked body "0\r\n\r\n" is exactly 5 bytes, so both ways of framing would end at
        // the same place; the combination is refused even then.
        QTest::newRow("length and chunked")
            << QByteArray("GET /validar HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
            << 400 << true;
        // With a length of 0, "abcde" would be the start of a second request; with 5 it is the
        // body of the first. Closing the connection keeps the leftover bytes from being read
        // either way.
        QTest::newRow("two lengths")
            << QByteArray("GET /validar HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\nabcde")
            << 400 << true;
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400 << true;
        QTest::newRow("blank in a name")
            << QByteArray("GET / HTTP/1.1\r\nHost: t\r\nContent-Length : 5\r\n\r\nabcde") << 400 << true;
        QTest::newRow("post") << QByteArray("POST /validar HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\n\r\n") << 405 << false;
        QTest::newRow("delete") << QByteArray("DELETE /api/validar HTTP/1.1\r\nHost: t\r\n\r\n") << 405 << false;
        QTest::newRow("connection close") << QByteArray("GET / HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n") << 200 << true;
        // HTTP 1.0 neither requires a Host header nor keeps the connection open by default, so
        // this passes where the same request in version 1.1 gets a 400.
        QTest::newRow("http 1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 200 << true;
        QTest::newRow("keep-alive") << QByteArray("GET / HTTP/1.1\r\nHost: t\r\n\r\n") << 200 << false;
        // The wish to change protocol is ignored: the page comes as usual and the connection stays
        // open.
        QTest::newRow("websocket upgrade")
            << QByteArray("GET / HTTP/1.1\r\nHost: t\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
            << 200 << false;
        QTest::newRow("unknown page") << QByteArray("GET /admin HTTP/1.1\r\nHost: t\r\n\r\n") << 404 << false;
    }
    void speaksStrictHttp()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        Service service;
        // The service's timeout of 5 seconds is longer than the 1.5 seconds of silence exchange()
        // waits for, so a kept connection is not mistaken for one that the service closed on
        // purpose.
        QVERIFY(service.start(prepare(Dialect::Sqlite, "timeout=5\n")));
        const Exchange e = exchange(service.port, request);
        QCOMPARE(statusOf(e.reply), status);
        // Counts the status lines at the start of any line. A second one would mean that left-over
        // bytes were taken for another request.
        QCOMPARE(QString::fromLatin1(e.reply).count(QRegularExpression("^HTTP/1\\.[01] [0-9]{3} ",
                                                                        QRegularExpression::MultilineOption)),
                 1);  // one answer
        QCOMPARE(e.closed, closes);
        if (status == 405)
            QCOMPARE(headerOf(e.reply, "Allow"), QByteArray("GET, HEAD"));
    }

    void headAnswersTheHeadersAlone()
    {
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite)));
        const Exchange e = exchange(service.port, ("HEAD /validar?codigo=" + valid +
                                                   " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n").toLatin1());
        QCOMPARE(statusOf(e.reply), 200);
        // The length is that of the page a GET would return, while the reply ends with the blank
        // line and carries no body.
        QVERIFY(headerOf(e.reply, "Content-Length").toInt() > 0);
        QVERIFY(e.reply.endsWith("\r\n\r\n"));
        QCOMPARE(headerOf(e.reply, "X-Frame-Options"), QByteArray("DENY"));
    }

    void limitPageSaysWhenToTryAgain_data()
    {
        QTest::addColumn<int>("perMinute");
        QTest::addColumn<QString>("text");
        // At 60 a minute the next look-up is free within a second, at 3 a minute after 60 / 3 = 20
        // seconds. The two rows cover the singular and the plural of the message.
        QTest::newRow("one second") << 60 << "Tente novamente em 1 segundo.";
        QTest::newRow("seconds") << 3 << "Tente novamente em 20 segundos.";
    }
    void limitPageSaysWhenToTryAgain()
    {
        QFETCH(int, perMinute);
        QFETCH(QString, text);
        Service service;
        QVERIFY(service.start(prepare(Dialect::Sqlite, QStringLiteral("lookups=%1\n").arg(perMinute))));
        // The allowance is used up through the API and the refusal is then read from the page, so
        // both have to draw on the same count.
        for (int i = 0; i < perMinute; ++i)
            QCOMPARE(get(service.base + "api/validar?codigo=" + valid).status, 200);
        const Answer refused = get(service.base + "validar?codigo=" + valid);
        QCOMPARE(refused.status, 429);
        QVERIFY2(QString::fromUtf8(refused.body).contains(text), refused.body.constData());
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
        // Checked before the exit code, which means something only if the process ended by itself.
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
        // The browser has parsed the page by now. Had the name been taken for markup, the dump
        // would hold a script element; escaped characters show that it stayed text.
        const QString markup = renderedText(service.base + "validar?codigo=" + hostile, dir);
        QVERIFY(markup.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    }
};

// Runs the private slots in the order they are declared, under a QCoreApplication: the network and
// process classes need an event loop but no display.
QTEST_GUILESS_MAIN(TstVerifier)
#include "tst_verifier.moc"
