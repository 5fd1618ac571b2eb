// A PostgreSQL connection under faults: a server that does not answer the
// connection, an answer cut short, a server that goes quiet in the middle of
// an answer (a proxy that stops forwarding, a paused server process), and a
// session the server dropped. Each ends within the configured deadline with
// a message that says what happened, never with a short result, and the
// next statement runs on a reopened connection.

#include "connection.h"
#include "cursor.h"
#include "cutproxy.h"
#include "dataset.h"
#include "dberror.h"
#include "enginehandles.h"
#include "silentserver.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

// What the programs write to the terminal while a test runs (installed
// before the first connection, so the data layer's own filter sees the
// messages before it).
QStringList warnings;
QtMessageHandler testHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
    testHandler(type, context, message);
}

// A backend process stopped (SIGSTOP) while this lives, continued after.
class PausedProcess {
public:
    explicit PausedProcess(qint64 pid) : m_pid(pid) { ::kill(pid_t(m_pid), SIGSTOP); }
    ~PausedProcess() { ::kill(pid_t(m_pid), SIGCONT); }
    PausedProcess(const PausedProcess &) = delete;
    PausedProcess &operator=(const PausedProcess &) = delete;

private:
    qint64 m_pid;
};

int socketOption(qintptr socket, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(socket), level, name, &value, &size) != 0)
        return -1;
    return value;
}

// Read as the programs read, which leaves the end of the answer for the
// next statement to collect.
qint64 backendOf(const QString &connection)
{
    Dataset ds(connection);
    ds.setSql(QStringLiteral("SELECT pg_backend_pid() AS PID"));
    ds.open();
    return ds.value(QStringLiteral("PID")).toLongLong();
}

bool plain(const QString &message)
{
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x09\\x0b-\\x1f\\x7f]"));
    return !message.contains(control);
}

} // namespace

class TstConnection : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    DatabaseSettings server;  // the test server, with a table of 3000 candidates
    static constexpr int candidates = 3000;
    const QString listing = QStringLiteral("SELECT NUM_INSCRICAO, NOME_INTERESSADO, NOTA_1 FROM ENEM_CERTIFICADO "
                                           "ORDER BY NUM_INSCRICAO");

    // The test server behind `proxy`, with deadlines short enough for a test:
    // statements stop after 1 s on the server, the client waits 2 s more.
    DatabaseSettings through(const CutProxy &proxy) const
    {
        DatabaseSettings s = server;
        s.host = QStringLiteral("127.0.0.1");
        s.port = proxy.port();
        s.connectTimeoutSeconds = 2;
        s.statementTimeoutSeconds = 1;
        return s;
    }

    // Reads the listing through a dataset, or streamed through a cursor;
    // the rows it gave (a dataset holds them, a cursor has handed them over).
    qint64 readListing(const QString &connection, bool streamed, qint64 *handedOver = nullptr)
    {
        Dataset ds(connection);
        ds.setSql(listing);
        if (!streamed) {
            ds.open();
            return ds.rowCount();
        }
        Cursor rows(ds);
        while (rows.next())
            if (handedOver)
                *handedOver = rows.rowsRead();
        return rows.rowsRead();
    }

    static void addReadRows()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("dataset") << false;
        QTest::newRow("cursor") << true;
    }

private slots:
    void initTestCase()
    {
        testHandler = qInstallMessageHandler(keepWarnings);
        server = freshDatabase(Dialect::PostgreSql, dir);
        Connection c(server, QStringLiteral("tst-fill"));
        QSqlDatabase db = c.database();
        db.transaction();
        for (int i = 0; i < candidates; ++i)
            exec(c.name(), QStringLiteral("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE, NOTA_1) "
                                          "VALUES (?, ?, '2012', 1, ?)"),
                 {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("CANDIDATO NÚMERO %1").arg(i), 500.5});
        db.commit();
    }

    void silentServerFailsWithinTheDeadline()
    {
        SilentServer silent;
        QVERIFY(silent.port() > 0);
        const DatabaseSettings s = silentPostgres(silent.port());

        QElapsedTimer clock;
        clock.start();
        try {
            Connection c(s, QStringLiteral("tst-silent"));
            QFAIL("a silent server was taken as a database");
        } catch (const DbError &e) {
            QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY2(e.message().startsWith(QStringLiteral("O servidor de banco de dados 127.0.0.1:%1 não respondeu em 2 segundos")
                                                .arg(silent.port())),
                     qPrintable(e.message()));
        }
    }

    // An answer cut after part of its rows is an error, and no short result
    // is taken for whole; the next read runs on a new connection and reads
    // them all.
    void cutAnswerIsAnError_data() { addReadRows(); }
    void cutAnswerIsAnError()
    {
        QFETCH(bool, streamed);
        CutProxy proxy(server.port);
        QVERIFY(proxy.port() > 0);
        Connection c(through(proxy), QStringLiteral("tst-cut"));
        QVERIFY(proxy.cutAfter(20000));
        qint64 handedOver = 0;
        try {
            const qint64 rows = readListing(c.name(), streamed, &handedOver);
            QFAIL(qPrintable(QStringLiteral("a cut answer was taken for %1 whole rows").arg(rows)));
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("A leitura do banco de dados foi interrompida antes do fim.")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("perdida e refeita")), qPrintable(e.message()));
            QVERIFY2(plain(e.message()), qPrintable(e.message()));
        }
        QVERIFY(handedOver < candidates);
        QCOMPARE(readListing(c.name(), streamed), qint64(candidates));
    }

    // A server that goes quiet in the middle of an answer, whether the link
    // stops forwarding or the server's process is paused, holds the caller
    // for the deadline (statement timeout and connection timeout: 3 s here),
    // not for ever; keepalives cannot see either, as the far end still
    // acknowledges every packet.
    void quietServerEndsWithinTheDeadline_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("streamed");
        QTest::newRow("link stops forwarding, dataset") << false << false;
        QTest::newRow("link stops forwarding, cursor") << false << true;
        QTest::newRow("server process paused, dataset") << true << false;
        QTest::newRow("server process paused, cursor") << true << true;
    }

    void quietServerEndsWithinTheDeadline()
    {
        QFETCH(bool, paused);
        QFETCH(bool, streamed);
        CutProxy proxy(server.port);
        QVERIFY(proxy.port() > 0);
        Connection c(through(proxy), QStringLiteral("tst-quiet"));
        QElapsedTimer clock;
        {
            std::unique_ptr<PausedProcess> pause;
            if (paused)
                pause = std::make_unique<PausedProcess>(backendOf(c.name()));
            else
                QVERIFY(proxy.stallAfter(20000));
            clock.start();
            QVERIFY_THROWS_EXCEPTION(DbError, readListing(c.name(), streamed));
            QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(proxy.pass());
        }
        try {
            QCOMPARE(readListing(c.name(), streamed), qint64(candidates));
        } catch (const DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // A streamed read whose rows keep coming is not stopped for its length,
    // as a statement is after the statement timeout (1 s here); a stream
    // whose server gives no row for the deadline (3 s) still ends.
    void streamRunsAsLongAsRowsCome()
    {
        DatabaseSettings s = server;
        s.connectTimeoutSeconds = 2;
        s.statementTimeoutSeconds = 1;
        Connection c(s, QStringLiteral("tst-stream"));
        Dataset slow(c.name());  // a row every 10 ms for 2 s
        slow.setSql(QStringLiteral("SELECT G, pg_sleep(0.01) AS P FROM generate_series(1, 200) G"));
        QVERIFY_THROWS_EXCEPTION(DbError, slow.open());
        {
            Cursor rows(slow);
            while (rows.next()) {
            }
            QCOMPARE(rows.rowsRead(), qint64(200));
        }
        Dataset silent(c.name());
        silent.setSql(QStringLiteral("SELECT pg_sleep(30) AS P"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(DbError, Cursor{silent});
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    }

    void quietServerIsNamed()
    {
        CutProxy proxy(server.port);
        Connection c(through(proxy), QStringLiteral("tst-named"));
        Dataset ds(c.name());
        ds.setSql(listing);
        QVERIFY(proxy.stallAfter(0));
        try {
            ds.open();
            QFAIL("a quiet server gave an answer");
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("O servidor de banco de dados 127.0.0.1:%1 não respondeu em 3 segundos.")
                                                .arg(proxy.port())),
                     qPrintable(e.message()));
        }
    }

    // A server that stays away: each read fails at once with a plain
    // message, and nothing is written to the terminal on the way.
    void serverAwayIsReportedPlainly()
    {
        auto proxy = std::make_unique<CutProxy>(server.port);
        QVERIFY(proxy->port() > 0);
        Connection c(through(*proxy), QStringLiteral("tst-away"));
        Dataset ds(c.name());
        ds.setSql(listing);
        ds.open();
        warnings.clear();
        proxy.reset();  // its connections closed, new ones refused
        for (int attempt = 0; attempt < 2; ++attempt) {
            QElapsedTimer clock;
            clock.start();
            try {
                ds.refresh();
                QFAIL("a server that is away gave rows");
            } catch (const DbError &e) {
                QVERIFY2(!e.message().isEmpty() && plain(e.message()), qPrintable(e.message()));
                QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
            }
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    // The connection's own means for a host or link that is gone follow the
    // [database] timeout; the session's statement timeout follows its setting.
    void deadlinesFollowTheSettings()
    {
        DatabaseSettings s = server;
        s.connectTimeoutSeconds = 12;
        s.statementTimeoutSeconds = 7;
        Connection c(s, QStringLiteral("tst-options"));
        const qintptr socket = connectionSocket(c.database());
        QVERIFY(socket >= 0);
        QCOMPARE(socketOption(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPIDLE), 6);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPINTVL), 2);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_KEEPCNT), 3);
        QCOMPARE(socketOption(socket, IPPROTO_TCP, TCP_USER_TIMEOUT), 12000);
        QSqlQuery q = exec(c.name(), QStringLiteral("SHOW statement_timeout"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("7s"));
    }

    // A session the server dropped: a look-up runs once more on the reopened
    // connection. A save whose answer was lost is never repeated, and says so
    // in a plain message. The driver writes nothing about the statements it
    // could not free on the way.
    void droppedSession()
    {
        CutProxy proxy(server.port);
        QVERIFY(proxy.port() > 0);
        Connection c(through(proxy), QStringLiteral("tst-dropped"));
        Connection admin(server, QStringLiteral("tst-admin"));
        // The session ends after `lastRead`, which leaves the end of its
        // answer unread, as a dataset that stays open does.
        auto dropAfter = [&](const std::function<void()> &lastRead) {
            const qint64 pid = backendOf(c.name());
            lastRead();
            QSqlQuery q = exec(admin.name(), QStringLiteral("SELECT pg_terminate_backend(CAST(? AS integer), 10000)"), {pid});
            QVERIFY(q.next() && q.value(0).toBool());  // returns once the session is gone
        };
        Dataset ds(c.name());
        ds.setSql(QStringLiteral("SELECT * FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = :N"));
        ds.setUpdateTable(QStringLiteral("ENEM_CERTIFICADO"));
        ds.setParam(QStringLiteral("N"), QStringLiteral("000001"));
        warnings.clear();

        dropAfter([&] { ds.open(); });
        ds.refresh();
        QCOMPARE(ds.rowCount(), 1);
        Dataset other(c.name());  // a statement not prepared before
        other.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM ENEM_CERTIFICADO"));
        dropAfter([&] { ds.refresh(); });
        other.open();
        QCOMPARE(other.value(QStringLiteral("N")).toInt(), candidates);

        ds.refresh();
        ds.edit();  // a save that works, then the same save again whose answer is lost
        ds.setText(QStringLiteral("NOME_INTERESSADO"), QStringLiteral("OUTRO NOME"));
        ds.post();
        ds.edit();
        ds.setText(QStringLiteral("NOME_INTERESSADO"), QStringLiteral("TERCEIRO NOME"));
        QVERIFY(proxy.cutAfter(0));
        try {
            ds.post();
            QFAIL("a save whose answer was lost was reported as done");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("\nA conexão com o banco de dados foi perdida e refeita")),
                     qPrintable(e.message()));
            QVERIFY2(plain(e.message()), qPrintable(e.message()));
        }
        QCOMPARE(ds.state(), Dataset::State::Edit);
        ds.cancel();
        ds.refresh();  // the server had stored it before the answer was cut
        QCOMPARE(ds.value(QStringLiteral("NOME_INTERESSADO")).toString(), QStringLiteral("TERCEIRO NOME"));
        const QStringList noise = warnings.filter(QStringLiteral("Unable to free statement"));
        QVERIFY2(noise.isEmpty(), qPrintable(noise.join(u'\n')));
    }

    // Another statement that finds the session of an open cursor dead opens
    // the connection again: the cursor's read is then an error, never an end.
    void cursorOutlivedByItsSession()
    {
        Connection c(server, QStringLiteral("tst-outlived"));
        Connection admin(server, QStringLiteral("tst-admin"));
        const qint64 pid = backendOf(c.name());
        Dataset big(c.name());
        big.setSql(listing);
        Cursor rows(big);
        QVERIFY(rows.next());
        exec(admin.name(), QStringLiteral("SELECT pg_terminate_backend(CAST(? AS integer), 10000)"), {pid});
        Dataset other(c.name());
        other.setSql(QStringLiteral("SELECT 1 AS X"));
        try {
            other.open();  // inside the read's transaction: it fails, and the connection is opened again
        } catch (const DbError &) {
        }
        other.close();
        other.open();
        QCOMPARE(other.value(QStringLiteral("X")).toInt(), 1);
        try {
            while (rows.next()) {
            }
            QFAIL(qPrintable(QStringLiteral("the read ended after %1 rows").arg(rows.rowsRead())));
        } catch (const DbError &) {
        }
        QVERIFY(rows.rowsRead() < candidates);
    }

    // Work of an open transaction is gone with its session: a look-up inside
    // it fails instead of running on without it.
    void droppedSessionInsideATransactionFails()
    {
        Connection c(server, QStringLiteral("tst-transaction"));
        Connection admin(server, QStringLiteral("tst-admin"));
        Dataset ds(c.name());
        ds.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM ENEM_CERTIFICADO"));
        QSqlDatabase db = c.database();
        QVERIFY(db.transaction());
        exec(c.name(), QStringLiteral("SELECT 1"));
        exec(admin.name(), QStringLiteral("SELECT pg_terminate_backend(CAST(? AS integer), 10000)"), {backendOf(c.name())});
        QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    }
};

QTEST_GUILESS_MAIN(TstConnection)
#include "tst_connection.moc"
