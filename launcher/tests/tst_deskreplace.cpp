// Replacing the desk beside the launcher by moving it aside, the way Windows
// allows for a program that is running: the received copy takes the desk's
// place, the present one is kept until the new desk has started, and a
// failure leaves the present desk where it was. Needs no server, so it also
// runs under Wine, where the desk really is a running Windows program.

#include "deskreplace.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vellacor::pardelo;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(absent)");
}

void putFile(const QString &path, const QByteArray &content)
{
    if (content == "(absent)")
        return;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TstDeskReplace : public QObject {
    Q_OBJECT

private slots:
    void replacesMovingAside_data()
    {
        QTest::addColumn<QByteArray>("desk");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("oldBefore");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("deskAfter");
        QTest::addColumn<QByteArray>("oldAfter");
        QTest::newRow("desk present") << QByteArray("velho") << QByteArray("novo") << QByteArray("(absent)") << true
                                      << QByteArray("novo") << QByteArray("velho");
        QTest::newRow("first install") << QByteArray("(absent)") << QByteArray("novo") << QByteArray("(absent)")
                                       << true << QByteArray("novo") << QByteArray("(absent)");
        QTest::newRow("copy left by an earlier update") << QByteArray("velho") << QByteArray("novo")
                                                        << QByteArray("antigo") << true << QByteArray("novo")
                                                        << QByteArray("velho");
        QTest::newRow("nothing received") << QByteArray("velho") << QByteArray("(absent)") << QByteArray("(absent)")
                                          << false << QByteArray("velho") << QByteArray("(absent)");
    }

    void replacesMovingAside()
    {
        QFETCH(QByteArray, desk);
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, oldBefore);
        QFETCH(bool, ok);
        QFETCH(QByteArray, deskAfter);
        QFETCH(QByteArray, oldAfter);
        QTemporaryDir dir;
        const QString deskPath = dir.filePath("Pardelo.mdl.exe");
        putFile(deskPath, desk);
        putFile(newCopyPath(deskPath), received);
        putFile(oldCopyPath(deskPath), oldBefore);

        const QString reason = replaceMovingAside(deskPath);
        QCOMPARE(reason.isEmpty(), ok);
        QCOMPARE(contentOf(deskPath), deskAfter);
        QCOMPARE(contentOf(oldCopyPath(deskPath)), oldAfter);
        if (ok)
            QVERIFY(!QFile::exists(newCopyPath(deskPath)));

        removeOldCopy(deskPath);
        QVERIFY(!QFile::exists(oldCopyPath(deskPath)));
        QCOMPARE(contentOf(deskPath), deskAfter);
    }

    // A desk that is running (here a program that waits on its input) is
    // replaced all the same; its copy goes once it has ended.
    void replacesARunningDesk()
    {
        QTemporaryDir dir;
        const QString deskPath = dir.filePath("Pardelo.mdl.exe");
#ifdef Q_OS_WIN
        const QString program = QStringLiteral(VELLACOR_BIN_DIR "/vellacor-passwd.exe");
#else
        const QString program = QStringLiteral(VELLACOR_BIN_DIR "/vellacor-passwd");
#endif
        QVERIFY(QFile::copy(program, deskPath));
        QProcess running;
        running.start(deskPath, {"--file", dir.filePath("senhas"), "1001"});
        QVERIFY2(running.waitForStarted(), qPrintable(running.errorString()));
#ifdef Q_OS_WIN
        // The reason for moving aside: a running program's file cannot be
        // written over.
        QFile overwrite(deskPath);
        QVERIFY(!overwrite.open(QIODevice::WriteOnly));
#endif
        putFile(newCopyPath(deskPath), "novo");

        QCOMPARE(replaceMovingAside(deskPath), QString());
        QCOMPARE(contentOf(deskPath), QByteArray("novo"));
        QVERIFY(QFile::exists(oldCopyPath(deskPath)));

        running.closeWriteChannel();  // no password: it ends
        QVERIFY(running.waitForFinished(30000));
        removeOldCopy(deskPath);
        QVERIFY(!QFile::exists(oldCopyPath(deskPath)));
    }
};

QTEST_GUILESS_MAIN(TstDeskReplace)
#include "tst_deskreplace.moc"
