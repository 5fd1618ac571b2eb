// Times the certificate front of many candidates through the report layer
// (layout step, then the PDF) against a bare QPdfWriter loop that draws the
// same number of texts per page, and prints the figures.
//
//   bench_report [candidates=500]

#include "documents.h"
#include "reportengine.h"
#include "reportfonts.h"
#include "reportpainter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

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
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    QTemporaryDir dir;

    TableSource rows;
    for (int i = 1; i <= count; ++i)
        rows.append(candidate(i));
    TableSource campus({{{"NOME_DIRETOR_GERAL", "PAULO ROCHA"}, {"CARGO_DIRECAO", "Diretor Geral"},
                         {"PORTARIA_DIRETOR_GERAL", "Portaria nº 200/2010"}}});
    ReportInput input;
    input.rows = &rows;
    input.sources = {{source::Campus, &campus}};
    input.captions = {{caption::ActLine1, "Portaria nº 1.234 de 10 de janeiro de 2"},
                      {caption::ActLine2, "012, publicada no DOU"}};
    input.hooks = {{hook::FormattedName, [](const QString &s) { return s.toLower(); }}};

    // Load the fonts first (one other candidate), so both runs start alike.
    {
        TableSource one({candidate(count + 1)});
        ReportInput warm = input;
        warm.rows = &one;
        writePdf(layoutPages(certificateFront(), warm), dir.filePath("warm.pdf"));
    }

    QElapsedTimer timer;
    timer.start();
    const QList<Page> pages = layoutPages(certificateFront(), input);
    const double layoutMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QString reportPdf = dir.filePath("report.pdf");
    if (!writePdf(pages, reportPdf))
        return 1;
    const double pdfMs = timer.nsecsElapsed() / 1e6;

    const int texts = textsPerPage(pages.first());
    const QString barePdf = dir.filePath("bare.pdf");
    const double bareMs = bareLoop(barePdf, int(pages.size()), texts);

    const double reportPerPage = (layoutMs + pdfMs) / pages.size();
    const double barePerPage = bareMs / pages.size();
    std::printf("certificate front, %d candidates, %lld pages, %d texts per page\n", count,
                static_cast<long long>(pages.size()), texts);
    std::printf("report layer: layout %.1f ms + PDF %.1f ms = %.1f ms (%.3f ms/page, %lld KiB)\n", layoutMs, pdfMs,
                layoutMs + pdfMs, reportPerPage, static_cast<long long>(QFileInfo(reportPdf).size() / 1024));
    std::printf("bare QPdfWriter loop: %.1f ms (%.3f ms/page, %lld KiB)\n", bareMs, barePerPage,
                static_cast<long long>(QFileInfo(barePdf).size() / 1024));
    std::printf("ratio report/bare per page: %.2f (goal: at most 2)\n", reportPerPage / barePerPage);
    return 0;
}
