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
#include <QScrollBar>
#include <QSaveFile>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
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
    // The dialog's gatherer thread answers the requests, each row's type and
    // icon together.
    const auto everyTypeKnown = [&] {
        for (int r = 0; r < model->rowCount(root); ++r)
            if (model->data(model->index(r, 2, root)).toString().isEmpty())
                return false;
        return true;
    };
    QTRY_VERIFY(everyTypeKnown());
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
        QCOMPARE(shown, QStringLiteral("<b>MARIA</b> <a href=\"http://x\">clique aqui</a><br><font color=red>CONCLUÍDA</font>\n"
                                       "Deseja importar novamente?"));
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

    // The print's "delivered" hook gets the pages printed (the printer's
    // range) or saved as PDF, never those of a preview only looked at and
    // closed. A delivery that does not hold is an error box, and its PDF is
    // not kept.
    void previewDeliversWhatWasPrintedOrSaved_data()
    {
        QTest::addColumn<QString>("refusal");  // what the delivery answers
        QTest::newRow("held") << QString();
        QTest::newRow("not held") << QStringLiteral("Estes documentos não devem ser entregues.");
    }

    void previewDeliversWhatWasPrintedOrSaved()
    {
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QList<QList<int>> deliveries;
        PreviewRequest request;
        request.pageCount = 3;
        request.paintPage = [](QPainter &painter, int) { painter.drawText(100, 100, "página"); };
        const auto paint = [](QPagedPaintDevice *device, const QList<int> &pages) {
            QPainter painter(device);
            for (int page : pages) {
                if (page != pages.first())
                    device->newPage();
                painter.drawText(100, 100, QString::number(page));
            }
            return painter.end();
        };
        request.print = [paint](QPrinter *printer, QList<int> *printed) {
            *printed = {};
            for (int page = 1; page <= 3; ++page)
                if (printer->pageRanges().isEmpty() || printer->pageRanges().contains(page))
                    *printed << page;
            return paint(printer, *printed);
        };
        request.writePdf = [paint](const QString &path, QString *error, const std::function<bool(QString *)> &keep) {
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            {
                QPdfWriter writer(&file);
                paint(&writer, {1, 2, 3});
            }
            if (keep && !keep(error))
                return false;
            return file.commit();
        };
        request.delivered = [&deliveries, refusal](const QList<int> &pages) {
            deliveries << pages;
            return refusal;
        };
        ScriptedPrompter *prompts = ScriptedPrompter::installNew();
        {
            PrintPreviewDialog looked(request);
            looked.show();
            looked.reject();
        }
        QVERIFY(deliveries.isEmpty());

        PrintPreviewDialog preview(request);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("impressora.pdf"));
        QPageRanges range;
        range.addRange(2, 3);
        printer.setPageRanges(range);
        QCOMPARE(preview.printTo(&printer), refusal.isEmpty());
        QCOMPARE(deliveries, (QList<QList<int>>{{2, 3}}));
        QCOMPARE(prompts->texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});

        prompts->clear();
        const QString saved = dir.filePath("saida.pdf");
        prompts->fileAnswers.enqueue(saved);
        preview.savePdfAction()->trigger();
        QCOMPARE(deliveries.size(), 2);
        QCOMPARE(deliveries.last(), (QList<int>{1, 2, 3}));
        QCOMPARE(QFileInfo::exists(saved), refusal.isEmpty());
        // The save dialog, then the refusal or a box naming the file and its pages.
        QCOMPARE(prompts->shown.size(), 2);
        if (!refusal.isEmpty())
            QCOMPARE(prompts->lastText(), "Não foi possível gravar o arquivo PDF:\r\n" + saved + "\r\n" + refusal);
        else
            QCOMPARE(prompts->lastText(), "O ARQUIVO: " + QDir::toNativeSeparators(saved)
                                              + " FOI CRIADO COM SUCESSO.\r\n3 PÁGINAS.");
        preview.savePdfAction()->trigger();  // cancelled: the queue has no answer
        QCOMPARE(deliveries.size(), 2);
    }

    // The tool bar's captions keep their accelerators: Alt and the letter
    // press the button, also one a narrow window keeps in the bar's
    // overflow menu.
    void previewButtonsAnswerTheirAccelerators_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("maximised") << 0;
        QTest::newRow("narrow, buttons in the overflow") << 240;
    }

    void previewButtonsAnswerTheirAccelerators()
    {
        QFETCH(int, width);
        ScriptedPrompter *prompts = ScriptedPrompter::installNew();
        PreviewRequest request;
        request.pageCount = 3;
        PrintPreviewDialog dialog(request);
        if (width > 0) {
            dialog.setWindowState(Qt::WindowNoState);
            dialog.resize(width, 400);
        }
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        if (width > 0) {
            const auto buttons = dialog.findChildren<QToolButton *>();
            QVERIFY(std::any_of(buttons.begin(), buttons.end(), [](QToolButton *button) {
                return button->text() == "&Página inteira" && !button->isVisible();
            }));
        }
        QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);  // "Página inteira"
        QTRY_COMPARE(dialog.previewWidget()->zoomMode(), PreviewPages::FitInView);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);  // "Salvar PDF", then cancelled
        QTRY_COMPARE(prompts->shown.value(0).kind, QString("save"));
        QTest::keyClick(&dialog, Qt::Key_F, Qt::AltModifier);  // "Fechar"
        QTRY_VERIFY(!dialog.isVisible());
    }

    // Zooming out keeps the page in view, also near the end of a long print,
    // where the shorter column of pages clamps the scroll position.
    void zoomKeepsThePageInView_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        for (const char *button : {"Página inteira", "-", "Largura da página"}) {
            for (int page : {1, 120, 220, 238, 239})
                QTest::addRow("%s from %d", button, page) << QString::fromUtf8(button) << page;
        }
    }

    void zoomKeepsThePageInView()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        PreviewRequest request;
        request.pageCount = 239;
        request.setupPrinter = [](QPrinter *printer) { printer->setPageOrientation(QPageLayout::Landscape); };
        PrintPreviewDialog dialog(request);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        PreviewPages *pages = dialog.previewWidget();
        pages->setCurrentPage(page);
        QAction *zoom = nullptr;
        for (QAction *a : dialog.findChildren<QAction *>())
            zoom = a->text() == button ? a : zoom;
        QVERIFY(zoom);
        zoom->trigger();

        QVERIFY(pages->zoomFactor() < 1.0);
        QCOMPARE(pages->currentPage(), page);
        QCOMPARE(dialog.pageText(), QStringLiteral("%1 / 239").arg(page));
        // The page stands where the view shows it: a nudge of the scroll bar
        // reads the same page back from the position.
        QScrollBar *bar = pages->verticalScrollBar();
        bar->setValue(page == 239 ? bar->value() - 1 : bar->value() + 1);
        QCOMPARE(pages->currentPage(), page);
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
