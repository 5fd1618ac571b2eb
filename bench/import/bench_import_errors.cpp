// Files that are all error: time and peak memory of importing each through
// the "Importar" tab (its error list and progress window included), each in a
// process of its own so that its peak is its own. Goal: each under 3 s and
// 150 MiB. (The two of lines longer than any results line are no text and
// are refused before their first line; the junk lines are each rejected.)
//
//   bench_import_errors            generates the three files and runs them
//   bench_import_errors FILE       imports one file and prints its figures

#include "procstatus.h"
#include "importpage.h"
#include "testdb.h"
#include "testdesk.h"
#include "yesprompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>


using namespace vellacor;

namespace {

int importOne(const QString &path)
{
    QTemporaryDir dir;
    testing::TestDesk desk(testing::freshDatabase(Dialect::Sqlite, dir, true));
    desk.activate();
    Prompter::install(new YesPrompter(path));
    ImportPage page(desk.desk);
    page.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
    const double before = testing::peakMiB();
    QElapsedTimer t;
    t.start();
    page.sbImportarClick();
    const double seconds = t.nsecsElapsed() / 1e9;
    const int listed = page.findChild<QPlainTextEdit *>("MemoLinhasErro")->blockCount();
    QTextStream(stdout) << QStringLiteral("%1 s, peak %2 MiB (%3 MiB before the run), %4 lines listed\n")
                               .arg(seconds, 0, 'f', 2)
                               .arg(testing::peakMiB(), 0, 'f', 1)
                               .arg(before, 0, 'f', 1)
                               .arg(listed);
    return 0;
}

void writeFile(const QString &path, int lines, qsizetype lineBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray line = QByteArray(lineBytes, 'x') + "\r\n";
    for (int i = 0; i < lines; ++i)
        f.write(line);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1)
        return importOne(args.at(1));

    QTemporaryDir dir;
    struct Case {
        const char *label;
        int lines;
        qsizetype lineBytes;
    };
    const Case cases[] = {
        {"one line of 50 MB", 1, 50'000'000},
        {"40 lines of 5 MB", 40, 5'000'000},
        {"400,000 short junk lines", 400'000, 20},
    };
    QTextStream out(stdout);
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.label).replace(' ', '_') + ".txt");
        writeFile(path, c.lines, c.lineBytes);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {path});
        child.waitForFinished(-1);
        out << Qt::left << qSetFieldWidth(28) << c.label << qSetFieldWidth(0) << child.readAllStandardOutput();
        out.flush();
        QFile::remove(path);
    }
    return 0;
}
