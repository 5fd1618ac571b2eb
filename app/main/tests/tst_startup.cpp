// The desk refuses every start without the exact launch marker, silently;
// a database it cannot reach ends it before the login; a cancelled login
// ends it without showing the main window or writing anything.

#include "scriptedprompter.h"
#include "startup.h"
#include "testdb.h"
#include "tfprincipal.h"

#include <QApplication>
#include <QProcess>
#include <QSqlRecord>
#include <QtTest>

using namespace vellacor;

class TstStartup : public QObject {
    Q_OBJECT
private slots:
    void markerIsComparedExactly_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("accepted");
        const QString m = "/VELLACOR-INICIO";
        QTest::newRow("no argument") << QStringList{"vellacor"} << false;
        QTest::newRow("marker") << QStringList{"vellacor", m} << true;
        QTest::newRow("marker then more") << QStringList{"vellacor", m, "x"} << true;
        QTest::newRow("marker second only") << QStringList{"vellacor", "x", m} << false;
        QTest::newRow("other case") << QStringList{"vellacor", m.toLower()} << false;
        QTest::newRow("trailing blank") << QStringList{"vellacor", m + " "} << false;
    }
    void markerIsComparedExactly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, accepted);
        QCOMPARE(vellacor::startedWithMarker(arguments, "/VELLACOR-INICIO"), accepted);
    }

    void refusedStartEndsSilently_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("wrong marker") << QStringList{"/vellacor-inicio"};
    }
    void refusedStartEndsSilently()
    {
        QFETCH(QStringList, arguments);
        QProcess desk;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", "/nonexistent/vellacor.ini");  // not even read problems show
        QTemporaryDir temporary;  // a bare machine: no runtime folder given
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", temporary.path());
        desk.setProcessEnvironment(env);
        desk.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor"), arguments);
        QVERIFY(desk.waitForFinished(20000));
        QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desk.exitCode(), 0);
        QCOMPARE(desk.readAllStandardOutput(), QByteArray());
        QCOMPARE(desk.readAllStandardError(), QByteArray());
    }

    // The window system adds the application's display name, when one is set,
    // to every title ("Atenção — Vellacor"); the desk sets none, so window and
    // box titles stand exactly as given.
    void titlesCarryNoApplicationName()
    {
        setUpDeskApplication(*qApp);
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName("another");
        QCOMPARE(QGuiApplication::applicationDisplayName(), QString("another"));  // follows the name: none set
        QCoreApplication::setApplicationName(name);
    }

    void unreachableDatabaseEndsBeforeTheLogin()
    {
        const int port = 1;  // nothing listens there: the connection is refused at once
        Settings settings;
        settings.database.driver = Dialect::PostgreSql;
        settings.database.host = "127.0.0.1";
        settings.database.port = port;
        settings.database.name = "vellacor";
        settings.database.user = "vellacor";
        auto *boxes = ScriptedPrompter::installNew();
        bool loginShown = false;
        const int code = runSession(settings, [&](const Settings &, QWidget *) {
            loginShown = true;
            return std::optional<LoginValues>();
        });
        QCOMPARE(code, 1);
        QVERIFY(!loginShown);
        QCOMPARE(boxes->shown.size(), 1);
        QCOMPARE(boxes->shown.first().kind, QString("error"));
        QVERIFY(!boxes->lastText().isEmpty());  // the driver's own message
    }

    void cancelledLoginShowsNothingAndWritesNothing()
    {
        QTemporaryDir dir;
        Settings settings;
        settings.database = testing::freshDatabase(Dialect::Sqlite, dir, true);
        const QByteArray before = tableContents(settings.database);
        ScriptedPrompter::installNew();
        bool mainHidden = false;
        const int code = runSession(settings, [&](const Settings &, QWidget *mainWindow) {
            mainHidden = mainWindow && !mainWindow->isVisible();
            return std::optional<LoginValues>();
        });
        QCOMPARE(code, 0);
        QVERIFY(mainHidden);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        QCOMPARE(tableContents(settings.database), before);
    }

private:
    // Every row of the tables a desk could write, as text.
    static QByteArray tableContents(const DatabaseSettings &db)
    {
        Connection c(db, "check");
        QByteArray out;
        for (const char *table : {"ENEM_AREAS_CONHECIMENTO", "DOLM_UNIDADES", "ENEM_OBSERVACOES", "ENEM_CERTIFICADO", "ENEM_USUARIOS"}) {
            QSqlQuery q = testing::exec(c.name(), QStringLiteral("SELECT * FROM %1").arg(table));
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    out += q.value(i).toString().toUtf8() + '|';
        }
        return out;
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
