// Times the report layer and its print preview, and prints the figures:
//
//  1. the first page of the preview of a certificate-front print of 1, 1,000
//     and 10,000 candidates, from the rows to that page painted on screen,
//     each size in turn with the 1-candidate print measured in the same run
//     (pairs, each going first in every other one; the median of the pairs'
//     ratios), and the memory in use when that page shows;
//  2. the whole print written to a PDF file, laid out and written page by
//     page, at 1,000 and 10,000 candidates: time and peak memory;
//  3. the layout and PDF of `candidates` fronts against a bare QPdfWriter
//     loop that draws the same number of texts per page.
//
//   bench_report [candidates=500] [pairs=7]
//
// Each memory figure comes from a child run of this program
// (bench_report --memory preview|pdf N), so that none inherits another's peak.

#include "median.h"
#include "offscreen.h"
#include "procstatus.h"
#include "documents.h"
#include "printpreview.h"
#include "reportengine.h"
#include "reportfonts.h"
#include "reportpainter.h"
#include "reportpreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace vellacor;
using namespace vellacor::report;

namespace {

QVariantHash candidate(int n)
{
    const QString name = QStringLiteral("MARIA DA SILVA %1").arg(n);
    return {
        {"NUM_INSCRICAO", QStringLiteral("15%1").arg(n, 10, 10, QLatin1Char('0'))},
        {"VIA", "2ª via"},
        {"NOME_INTERESSADO", name},
        {"TEXTO", "O Reitor do Instituto Federal, no uso de suas atribuições, certifica que " + name +
                      ", inscrição no Exame Nacional do Ensino Médio, alcançou a pontuação mínima fixada e faz "
                      "jus ao certificado de conclusão do ensino médio, conforme a Portaria nº 144 de 24 de maio "
                      "de 2012, para todos os fins legais e oficiais."},
        {"DATA_", "Cidade Nova, 20 de março de 2011"},
        {"NOME_REITOR_", "JOÃO PEREIRA"},
        {"TIPO_REITOR_", "Reitor"},
    };
}

// The rows and records of a certificate-front print of `count` candidates.
struct Print {
    TableSource rows;
    TableSource campus{{{{"NOME_DIRETOR_GERAL", "PAULO ROCHA"},
                         {"CARGO_DIRECAO", "Diretor Geral"},
                         {"PORTARIA_DIRETOR_GERAL", "Portaria nº 200/2010"}}}};

    explicit Print(int count, int first = 1)
    {
        for (int i = first; i < first + count; ++i)
            rows.append(candidate(i));
    }

    ReportInput input() const
    {
        ReportInput in;
        in.rows = &rows;
        in.sources = {{source::Campus, &campus}};
        in.captions = {{caption::ActLine1, "Portaria nº 1.234 de 10 de janeiro de 2"},
                       {caption::ActLine2, "012, publicada no DOU"}};
        in.hooks = {{hook::FormattedName, [](const QString &s) { return s.toLower(); }}};
        return in;
    }
};

double milliseconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// From the rows to the first page of the preview painted on screen.
double firstPreviewPage(const Print &print)
{
    QElapsedTimer timer;
    timer.start();
    PrintPreviewDialog dialog(previewRequest(certificateFront(), print.input()));
    dialog.show();
    while (dialog.previewWidget()->paintedPages() == 0 && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return milliseconds(timer);
}

// The child run of a memory figure: prints "<ms> <KiB in use> <peak KiB>
// <KiB in use with the rows alone>".
int memoryRun(const QString &what, int count)
{
    const Print print(count);
    const long long rowsKib = testing::statusKib("VmRSS");
    QTemporaryDir dir;
    QElapsedTimer timer;
    timer.start();
    if (what == QLatin1String("preview")) {
        PrintPreviewDialog dialog(previewRequest(certificateFront(), print.input()));
        dialog.show();
        while (dialog.previewWidget()->paintedPages() == 0 && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("%.1f %lld %lld %lld\n", milliseconds(timer), testing::statusKib("VmRSS"), testing::statusKib("VmHWM"), rowsKib);
        return 0;
    }
    if (!writePdf(PagedReport(certificateFront(), print.input()), dir.filePath("print.pdf")))
        return 1;
    std::printf("%.1f %lld %lld %lld\n", milliseconds(timer), testing::statusKib("VmRSS"), testing::statusKib("VmHWM"), rowsKib);
    return 0;
}

struct MemoryFigure {
    double ms = 0;
    double inUseMib = 0, peakMib = 0, rowsMib = 0;
};

MemoryFigure childRun(const QString &what, int count)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--memory", what, QString::number(count)});
    child.waitForFinished(600000);
    const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (f.size() < 4)
        return {};
    return {f[0].toDouble(), f[1].toDouble() / 1024, f[2].toDouble() / 1024, f[3].toDouble() / 1024};
}

void previewFigures(int pairs)
{
    std::printf("first preview page of a certificate-front print, %d alternating pairs with 1 candidate:\n", pairs);
    const Print one(1);
    firstPreviewPage(one);  // plugins, fonts and the emblem loaded before any timing
    for (int count : {1, 1000, 10000}) {
        const Print many(count);
        QList<double> reference, measured, ratios;
        for (int p = 0; p < pairs; ++p) {
            // Each goes first in every other pair, so neither gains from the other's warm caches.
            double r = 0, m = 0;
            if (p % 2) {
                m = firstPreviewPage(many);
                r = firstPreviewPage(one);
            } else {
                r = firstPreviewPage(one);
                m = firstPreviewPage(many);
            }
            reference << r;
            measured << m;
            ratios << m / r;
        }
        const MemoryFigure memory = childRun(QStringLiteral("preview"), count);
        std::printf("  %6d candidates: %7.1f ms (1 candidate %5.1f ms), ratio %.2f (goal: at most 3); "
                    "%.0f MiB in use when it shows (goal: at most 120), %.0f MiB with the rows alone\n",
                    count, testing::median(measured), testing::median(reference), testing::median(ratios),
                    memory.inUseMib, memory.rowsMib);
    }
}

void pdfFigures()
{
    std::printf("the whole print to PDF, page by page:\n");
    for (int count : {1000, 10000}) {
        const MemoryFigure f = childRun(QStringLiteral("pdf"), count);
        std::printf("  %6d candidates: %8.1f ms (%.3f ms/page), peak %.0f MiB, %.0f MiB with the rows alone\n",
                    count, f.ms, f.ms / count, f.peakMib, f.rowsMib);
    }
}

// Texts drawn per page by the report: one per line, one per word of a justified line.
int textsPerPage(const Page &page)
{
    int n = 0;
    for (const PlacedItem &item : page.items) {
        for (const PlacedLine &line : item.lines)
            n += line.words.isEmpty() ? (line.text.isEmpty() ? 0 : 1) : int(line.words.size());
    }
    return n;
}

double bareLoop(const QString &path, int pages, int textsOnEachPage)
{
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter));
    QPainter painter(&writer);
    painter.setFont(reportFont({"Arial", 12}));
    for (int p = 0; p < pages; ++p) {
        if (p)
            writer.newPage();
        for (int t = 0; t < textsOnEachPage; ++t) {
            const int row = t / 8, column = t % 8;  // eight words a line
            painter.drawText(QPointF(500 + column * 1500, 500 + row * 400), QStringLiteral("palavra %1").arg(p));
        }
    }
    painter.end();
    return milliseconds(timer);
}

int layoutAndPdfFigures(int count)
{
    QTemporaryDir dir;
    const Print print(count);
    // Load the fonts first (one other candidate), so both runs start alike.
    writePdf(layoutPages(certificateFront(), Print(1, count + 1).input()), dir.filePath("warm.pdf"));

    QElapsedTimer timer;
    timer.start();
    const QList<Page> pages = layoutPages(certificateFront(), print.input());
    const double layoutMs = milliseconds(timer);
    timer.restart();
    const QString reportPdf = dir.filePath("report.pdf");
    if (!writePdf(pages, reportPdf))
        return 1;
    const double pdfMs = milliseconds(timer);

    const int texts = textsPerPage(pages.first());
    const QString barePdf = dir.filePath("bare.pdf");
    const double bareMs = bareLoop(barePdf, int(pages.size()), texts);

    const double reportPerPage = (layoutMs + pdfMs) / pages.size();
    const double barePerPage = bareMs / pages.size();
    std::printf("certificate front, %d candidates, %lld pages, %d texts per page\n", count,
                static_cast<long long>(pages.size()), texts);
    std::printf("  report layer: layout %.1f ms + PDF %.1f ms = %.1f ms (%.3f ms/page, %lld KiB)\n", layoutMs, pdfMs,
                layoutMs + pdfMs, reportPerPage, static_cast<long long>(QFileInfo(reportPdf).size() / 1024));
    std::printf("  bare QPdfWriter loop: %.1f ms (%.3f ms/page, %lld KiB)\n", bareMs, barePerPage,
                static_cast<long long>(QFileInfo(barePdf).size() / 1024));
    std::printf("  ratio report/bare per page: %.2f (goal: at most 2)\n", reportPerPage / barePerPage);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    testing::useOffscreenUnlessChosen();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--memory"))
        return memoryRun(args.value(1), args.value(2).toInt());

    const int count = args.isEmpty() ? 500 : args.value(0).toInt();
    const int pairs = args.size() > 1 ? qMax(1, args.value(1).toInt()) : 7;
    previewFigures(pairs);
    pdfFigures();
    return layoutAndPdfFigures(count);
}
