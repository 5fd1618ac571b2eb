// Times the print tab's own path to the first preview page, whole process
// against whole process: a desk process of its own over a fresh copy of a
// SQLite database searches its candidates on "Imprimir", clicks "&Imprimir"
// for the certificate front and waits for the first page painted in the
// desk's own preview (the Qt prompter's modal window). Each size takes turns
// with the 1-candidate print (each going first in every other pair); the
// figures are the medians of the pairs and of their ratios, and the child's
// peak memory.
//
//   bench_printtab [pairs=5] [sizes=10000,100000]
//
// The child run is bench_printtab --child DATABASE: it prints "<ms from the
// click to the first page painted> <ms of the whole process> <peak KiB>".

#include "certificatetexts.h"
#include "connection.h"
#include "demo.h"
#include "desk.h"
#include "median.h"
#include "offscreen.h"
#include "printpage.h"
#include "printpreview.h"
#include "procstatus.h"
#include "qtprompter.h"
#include "schema.h"
#include "settings.h"
#include "testdb.h"
#include "testdesk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace vellacor;

namespace {

// `count` candidates of campus 1 for 2012, complete as after an import and
// the student tab, in one transaction.
void fillCandidates(const QString &connection, int count)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, DOCUMENTO, "
              "ORGAOEMISSOR, CIDADENASC, ESTADONASC, DT_NASC, NOTA_1, NOTA_2, NOTA_3, NOTA_4, NOTA_5, NOME_MAE) "
              "VALUES ('2012', ?, ?, ?, 1, ?, 'SSP', 'ZELVARIA', 'ZV', '1995-03-07 00:00:00', 612.5, 455.0, "
              "701.25, 530.0, 640.0, ?)");
    for (int i = 0; i < count; ++i) {
        q.bindValue(0, QString::number(150000000000LL + i));
        q.bindValue(1, QStringLiteral("CANDIDATA MARIA DA SILVA %1").arg(i));
        q.bindValue(2, QStringLiteral("%1").arg(qlonglong(i) * 104729 % 99999999999LL, 11, 10, QLatin1Char('0')));
        q.bindValue(3, QStringLiteral("RG%1").arg(i));
        q.bindValue(4, QStringLiteral("MÃE DA CANDIDATA %1").arg(i));
        if (!q.exec())
            qFatal("cannot write the candidates");
    }
    db.commit();
}

QString templateDatabase(const QTemporaryDir &dir, int count)
{
    const QString path = dir.filePath(QStringLiteral("template-%1.db").arg(count));
    Connection c(testing::sqliteSettings(path), QStringLiteral("fill"));
    schema::createTables(c.database(), c.dialect());
    demo::seedDemo(c.database());
    fillCandidates(c.name(), count);
    return path;
}

double milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The child: the desk over `database`, a search on the print tab, then the
// print of the certificate front, until its first page is painted.
int childRun(const QString &database, const QElapsedTimer &process)
{
    Prompter::install(new QtPrompter);
    testing::TestDesk fixture(testing::sqliteSettings(database));
    fixture.activate();
    Settings settings;
    settings.verificationAddress = QStringLiteral("https://verifica.zelvaria.edu.br");
    PrintPage page(fixture.desk, settings);
    page.show();
    page.findChild<QLineEdit *>("edNomeAlunoImp")->setText(QStringLiteral("CANDIDATA"));
    page.findChild<QLineEdit *>("meAno")->setText(QStringLiteral("2012"));
    page.findChild<QLineEdit *>("edData")->setText(DataExtenso(QDate::currentDate()));  // nothing to ask about
    page.findChild<QPushButton *>("btPesquisarImp")->click();

    QElapsedTimer timer;
    double firstPage = -1;
    // The preview is modal: watch for its first painted page from inside its loop.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w) && w->isVisible())
                qFatal("a box instead of the preview: %s", qPrintable(static_cast<QMessageBox *>(w)->text()));
            auto *preview = qobject_cast<PrintPreviewDialog *>(w);
            if (preview && preview->isVisible() && preview->previewWidget()->paintedPages() > 0) {
                firstPage = milliseconds(timer);
                watch.stop();
                preview->reject();
            }
        }
    });
    watch.start(0);
    timer.start();
    page.findChild<QPushButton *>("sbImprimirCertificado")->click();
    if (firstPage < 0)
        return 1;
    std::printf("%.2f %.2f %lld\n", firstPage, milliseconds(process), testing::statusKib("VmHWM"));
    return 0;
}

struct Figure {
    double firstPageMs = 0, processMs = 0, peakMib = 0;
};

Figure timedRun(const QString &templatePath, const QTemporaryDir &dir)
{
    const QString fresh = dir.filePath(QStringLiteral("run.db"));
    QFile::remove(fresh);
    QFile::copy(templatePath, fresh);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), fresh});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        qFatal("the child run failed");
    const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (f.size() < 3)
        qFatal("the child run printed no figures");
    return {f[0].toDouble(), f[1].toDouble(), f[2].toDouble() / 1024};
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer process;
    process.start();
    testing::useOffscreenUnlessChosen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return childRun(args.value(1), process);

    const int pairs = args.isEmpty() ? 5 : qMax(1, args.value(0).toInt());
    QList<int> sizes{10000, 100000};
    if (args.size() > 1) {
        sizes.clear();
        for (const QString &s : args.value(1).split(u','))
            sizes << s.toInt();
    }
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_printtab-XXXXXX")));
    const QString one = templateDatabase(dir, 1);
    timedRun(one, dir);  // the program and the fonts read from disk once before any timing

    std::printf("print tab, certificate front: click on \"&Imprimir\" to the first preview page painted,\n"
                "each a desk process over a fresh copy of its database, %d alternating pairs with 1 candidate\n",
                pairs);
    std::printf("%10s | %19s | %19s | %15s | %9s | %13s\n", "candidates", "first page (ms)", "1 candidate (ms)",
                "ratio (median)", "goal", "peak MiB");
    for (const int count : sizes) {
        const QString many = templateDatabase(dir, count);
        QList<double> measured, reference, ratios, processes, referenceProcesses;
        double peak = 0, referencePeak = 0;
        for (int p = 0; p < pairs; ++p) {
            Figure m, r;
            if (p % 2) {
                m = timedRun(many, dir);
                r = timedRun(one, dir);
            } else {
                r = timedRun(one, dir);
                m = timedRun(many, dir);
            }
            measured << m.firstPageMs;
            reference << r.firstPageMs;
            ratios << m.firstPageMs / r.firstPageMs;
            processes << m.processMs;
            referenceProcesses << r.processMs;
            peak = qMax(peak, m.peakMib);
            referencePeak = qMax(referencePeak, r.peakMib);
        }
        const double goal = count >= 100000 ? 3 : 2;
        const double ratio = testing::median(ratios);
        std::printf("%10d | %7.1f (%4.0f-%4.0f) | %7.1f (%4.0f-%4.0f) | %15.2f | <= %.0f %s | %5.0f (%5.0f)\n", count,
                    testing::median(measured), *std::min_element(measured.cbegin(), measured.cend()),
                    *std::max_element(measured.cbegin(), measured.cend()), testing::median(reference),
                    *std::min_element(reference.cbegin(), reference.cend()),
                    *std::max_element(reference.cbegin(), reference.cend()), ratio, goal,
                    ratio <= goal ? "met " : "MISS", peak, referencePeak);
        std::printf("%10s   whole process %.0f ms against %.0f ms\n", "", testing::median(processes),
                    testing::median(referenceProcesses));
        QFile::remove(many);
    }
    return 0;
}
