/*
 * Wraps a paged document in a PreviewRequest whose callbacks set up the printer, paint one page,
 * print, and write the PDF, and hands that request to the installed prompter. The overloads taking
 * a layout and its input first build a PagedReport from them and then follow the same path. The
 * callbacks that need pages hold the document's shared pointer, so it outlives the call that built
 * the request.
 */
#include "reportpreview.h"

#include "reportpainter.h"

#include <QPainter>
#include <QPrinter>

namespace vellacor::report {

void setupPrinter(QPrinter *printer, const PageSetup &setup)
{
    printer->setPageLayout(pageLayoutOf(setup));
    printer->setDocName(setup.jobName);
}

bool printPages(QPrinter *printer, const PagedDocument &document, QList<int> *printed)
{
    const QPageRanges ranges = printer->pageRanges();
    // No ranges at all means the whole document. With the range 2-3 on four pages, pages 1 and 4
    // are refused.
    const auto chosen = [&ranges](int page) { return ranges.isEmpty() || ranges.contains(page); };
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    paintPages(painter, printer, document, chosen);
    // Ending the painter can fail too, so `printed` is filled only after it succeeds and keeps its
    // old content on a failure.
    if (!painter.end())
        return false;
    if (printed) {
        printed->clear();
        for (int page = 1; page <= document.pageCount(); ++page)
            if (chosen(page))
                printed->append(page);
    }
    return true;
}

PreviewRequest previewRequest(const std::shared_ptr<const PagedDocument> &document, const QString &fileName)
{
    const auto drawer = std::make_shared<PageDrawer>();
    const PageSetup setup = document->setup();
    PreviewRequest request;
    request.jobName = setup.jobName;
    // An empty name must not be assigned, or it would replace the default the request already
    // carries.
    if (!fileName.isEmpty())
        request.fileName = fileName;
    request.pageCount = document->pageCount();
    request.setupPrinter = [setup](QPrinter *printer) { setupPrinter(printer, setup); };
    // The index counts from 0, while printPages() numbers its pages from 1.
    request.paintPage = [document, drawer](QPainter &painter, int index) {
        drawer->drawOnPaper(painter, document->page(index));
    };
    request.print = [document](QPrinter *printer, QList<int> *printed) {
        return printPages(printer, *document, printed);
    };
    request.writePdf = [document](const QString &path, QString *error, const KeepFile &keep) {
        return writePdf(*document, path, error, keep);
    };
    return request;
}

PreviewRequest previewRequest(const Layout &layout, const ReportInput &input, const QString &fileName)
{
    return previewRequest(std::make_shared<const PagedReport>(layout, input), fileName);
}

void preview(const Layout &layout, const ReportInput &input, const QString &fileName)
{
    prompter().preview(previewRequest(layout, input, fileName));
}

void preview(const std::shared_ptr<const PagedDocument> &document, const QString &fileName)
{
    prompter().preview(previewRequest(document, fileName));
}

} // namespace vellacor::report
