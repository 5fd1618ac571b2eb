#include "reportpreview.h"

#include "reportpainter.h"

namespace vellacor::report {

PreviewRequest previewRequest(std::shared_ptr<const PagedDocument> document, const QString &fileName)
{
    const auto drawer = std::make_shared<PageDrawer>();
    const PageSetup setup = document->setup();
    PreviewRequest request;
    request.jobName = setup.jobName;
    if (!fileName.isEmpty())
        request.fileName = fileName;
    request.pageCount = document->pageCount();
    request.setupPrinter = [setup](QPrinter *printer) { setupPrinter(printer, setup); };
    request.paintPage = [document, drawer](QPainter &painter, int index) {
        drawer->drawOnPaper(painter, document->page(index));
    };
    request.print = [document](QPrinter *printer) { return printPages(printer, *document); };
    request.writePdf = [document](const QString &path, QString *error) { return writePdf(*document, path, error); };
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

void preview(std::shared_ptr<const PagedDocument> document, const QString &fileName)
{
    prompter().preview(previewRequest(std::move(document), fileName));
}

} // namespace vellacor::report
