// The desk refuses every start without the exact launch marker, silently.

#include "startup.h"

#include <QProcess>
#include <QtTest>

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
        QTemporaryDir runtime;  // keeps Qt's own notice about a missing runtime folder out of the output
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        desk.setProcessEnvironment(env);
        desk.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor"), arguments);
        QVERIFY(desk.waitForFinished(20000));
        QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desk.exitCode(), 0);
        QCOMPARE(desk.readAllStandardOutput(), QByteArray());
        QCOMPARE(desk.readAllStandardError(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
