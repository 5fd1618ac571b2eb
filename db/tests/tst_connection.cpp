// Opening a connection to a database server that does not answer: the wait
// ends after the configured time with a message that says so.

#include "connection.h"
#include "dberror.h"
#include "silentserver.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

class TstConnection : public QObject {
    Q_OBJECT

private slots:
    void silentServerFailsWithinTheDeadline()
    {
        SilentServer server;
        QVERIFY(server.port() > 0);
        const DatabaseSettings s = silentPostgres(server.port());

        QElapsedTimer clock;
        clock.start();
        try {
            Connection c(s, QStringLiteral("tst-silent"));
            QFAIL("a silent server was taken as a database");
        } catch (const DbError &e) {
            QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY2(e.message().startsWith(QStringLiteral("O servidor de banco de dados 127.0.0.1:%1 não respondeu em 2 segundos")
                                                .arg(server.port())),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TstConnection)
#include "tst_connection.moc"
