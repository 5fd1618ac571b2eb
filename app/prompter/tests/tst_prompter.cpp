// The running programs' file dialogs beside a live embedded database: working
// out file types and icons must never open the database's files, because
// closing any descriptor of a file drops every POSIX lock the process holds on
// it, and SQLite's locks are what keep another process from deleting the live
// write-ahead log. On Windows a lock belongs to the handle that took it, and
// SQLite's files stay open without leave to delete them.

#include "connection.h"
#include "filefolders.h"
#include "printpreview.h"
#include "qtprompter.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vellacor;
using namespace vellacor::testing;

namespace {

#ifdef Q_OS_WIN
// Another reader of the database: on Windows a connection of its own holds
// handles and locks of its own, as another program's would.
QString countByAnotherReader(const QString &file, const QString &table)
{
    Connection other(sqliteSettings(file), "other-reader");
    QSqlQuery q(other.database());
    if (!q.exec("SELECT COUNT(*) FROM " + table) || !q.next())
        return q.lastError().text();
    return q.value(0).toString();
}
#else
// The inodes on which this process holds a POSIX lock, from /proc/locks.
QSet<qulonglong> lockedInodes()
{
    QFile f("/proc/locks");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QSet<qulonglong> out;
    const QString pid = QString::number(getpid());
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QStringList parts = QString::fromLatin1(line).simplified().split(' ');
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
        if (parts.size() >= 6 && parts[1] == "POSIX" && parts[4] == pid)
            out.insert(parts[5].section(':', 2).toULongLong());
    }
    return out;
}

qulonglong inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0;
}

// Another program reading the database: the sqlite3 shell.
QString countByAnotherReader(const QString &file, const QString &table)
{
    QProcess p;
    p.start("sqlite3", {file, "SELECT COUNT(*) FROM " + table});
    if (!p.waitForFinished(30000))
        return QStringLiteral("(sqlite3 did not finish)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}
#endif

// Shows every row of the dialog's file list with its type and icon, waits
// until the dialog has worked them out, then closes the dialog.
void browseAndCancel(const QString &expectedFile)
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    const QModelIndex root = model->index(QFileInfo(expectedFile).absolutePath());
    QTRY_VERIFY(model->index(expectedFile).isValid());
    QTRY_VERIFY(!model->data(model->index(expectedFile).siblingAtColumn(2)).toString().isEmpty());
    for (int r = 0; r < model->rowCount(root); ++r)
        for (int c = 0; c < model->columnCount(root); ++c) {
            model->data(model->index(r, c, root), Qt::DisplayRole);
            model->data(model->index(r, c, root), Qt::DecorationRole);
        }
    QTest::qWait(300);  // the dialog's gatherer thread answers the requests
    dialog->reject();
}

} // namespace

class TstPrompter : public QObject {
    Q_OBJECT

    QTemporaryDir userSettings;  // the remembered folders, away from the user's own

private slots:
    // Text from a results file or the database is shown as written: markup
    // neither formats it nor hides the question after it.
    void boxesShowPlainText_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"notice", "information", "error", "confirm"})
            QTest::newRow(kind) << kind;
    }

    void boxesShowPlainText()
    {
        QFETCH(QString, kind);
        const QString text = "<b>MARIA</b> <a href=\"http://x\">clique aqui</a><br><font color=red>CONCLUÍDA</font>\r"
                             "Deseja importar novamente?";
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->text();
            format = box->textFormat();
            box->reject();
        });
        QtPrompter prompter;
        if (kind == "notice") prompter.notice(text);
        else if (kind == "information") prompter.information(text);
        else if (kind == "error") prompter.error(text);
        else prompter.confirm(text);
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(shown, QtPrompter::forDisplay(text));
    }

    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userSettings.path());
    }

    void fileDialogsKeepTheDatabaseLocks_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    void fileDialogsKeepTheDatabaseLocks()
    {
        QFETCH(bool, save);
        QTemporaryDir dir;
        const DatabaseSettings settings = sqliteSettings(dir.filePath("vellacor.db"));
        Connection desk(settings, "desk");
        exec(desk.name(), "CREATE TABLE T (X INTEGER)");
        exec(desk.name(), "INSERT INTO T VALUES (?)", {1});
        QVERIFY(QFileInfo::exists(settings.name + "-wal"));
#ifdef Q_OS_WIN
        QVERIFY(!QFile::remove(settings.name + "-wal"));
#else
        const QSet<qulonglong> held = lockedInodes();
        QVERIFY(held.contains(inodeOf(settings.name + "-shm")));
#endif

        QtPrompter prompter;
        QTimer::singleShot(0, [&] { browseAndCancel(settings.name); });
        rememberFolder("teste", settings.name);  // the dialogs start in the database's folder
        const QString chosen = save ? prompter.saveFile("teste", "x.pdf", {"Arquivos PDF (*.pdf)"}, "pdf")
                                    : prompter.openFile("teste", {"Documentos de texto (*.txt)", "Todos os arquivos (*.*)"}, "txt");
        QVERIFY(chosen.isEmpty());
#ifdef Q_OS_WIN
        QVERIFY(!QFile::remove(settings.name + "-wal"));
#else
        QCOMPARE(lockedInodes(), held);
#endif

        // Another program reads the database, then this desk saves again: the
        // save must reach the file the others read.
        QCOMPARE(countByAnotherReader(settings.name, "T"), QString("1"));
        exec(desk.name(), "INSERT INTO T VALUES (?)", {2});
        QCOMPARE(countByAnotherReader(settings.name, "T"), QString("2"));
    }

    // The print's "delivered" hook runs when the pages are saved as PDF,
    // never when the preview is only looked at and closed.
    void previewDeliversOnlyWhatWasSaved()
    {
        QTemporaryDir dir;
        int delivered = 0;
        PreviewRequest request;
        request.pageCount = 1;
        request.paintPage = [](QPainter &painter, int) { painter.drawText(100, 100, "página"); };
        request.writePdf = [](const QString &path, QString *) {
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.drawText(100, 100, "página");
            return painter.end();
        };
        request.delivered = [&delivered] { ++delivered; };
        ScriptedPrompter *prompts = ScriptedPrompter::installNew();
        {
            PrintPreviewDialog looked(request);
            looked.show();
            looked.reject();
        }
        QCOMPARE(delivered, 0);
        PrintPreviewDialog saved(request);
        prompts->fileAnswers.enqueue(dir.filePath("saida.pdf"));
        saved.savePdfAction()->trigger();
        QVERIFY(QFileInfo(dir.filePath("saida.pdf")).size() > 0);
        QCOMPARE(delivered, 1);
        saved.savePdfAction()->trigger();  // cancelled: the queue has no answer
        QCOMPARE(delivered, 1);
    }

    // Each kind of file starts in the folder it was last chosen in, kept in
    // the user's settings between runs; else in the documents folder.
    void dialogsStartWhereTheirKindOfFileWasLastChosen()
    {
        QTemporaryDir home;
#ifdef Q_OS_WIN
        // The shell names the documents folder; it cannot be moved for a test.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const QString documents = home.filePath("Documents");
#endif
        QVERIFY(QDir().mkpath(documents));
        const QString exports = home.filePath("exportacoes");
        QVERIFY(QDir().mkpath(exports));

        QCOMPARE(startFolder("pdf"), documents);
        rememberFolder("pdf", exports + "/certificado-frente-2012.pdf");
        QCOMPARE(startFolder("pdf"), exports);
        QCOMPARE(startFolder("resultados"), documents);  // another kind keeps its own
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Vellacor", "Vellacor").value("pastas/pdf").toString(),
                 exports);  // on disk, for the next run
        QVERIFY(QDir(exports).removeRecursively());
        QCOMPARE(startFolder("pdf"), documents);  // a folder that is gone
#ifndef Q_OS_WIN
        QVERIFY(QDir(documents).removeRecursively());
        QCOMPARE(startFolder("pdf"), home.path());  // no documents folder at all
        qputenv("HOME", savedHome);
#endif
    }

    // The save dialog opens in that folder offering the suggested name, and
    // the folder of the file confirmed is where the next one starts.
    void saveDialogOffersTheSuggestedName()
    {
        QTemporaryDir folder, other;
        rememberFolder("pdf", folder.filePath("anterior.pdf"));
        QString shownFolder, shownName;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            shownName = dialog->findChild<QLineEdit *>("fileNameEdit")->text();
            dialog->selectFile(other.filePath("certificado-frente-2012.pdf"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QtPrompter prompter;
        const QString chosen = prompter.saveFile("pdf", "certificado-frente-2012.pdf", {"Arquivos PDF (*.pdf)"}, "pdf");
        QCOMPARE(shownFolder, folder.path());
        QCOMPARE(shownName, QString("certificado-frente-2012.pdf"));
        QCOMPARE(chosen, other.filePath("certificado-frente-2012.pdf"));
        QCOMPARE(startFolder("pdf"), other.path());
    }
};

QTEST_MAIN(TstPrompter)
#include "tst_prompter.moc"
