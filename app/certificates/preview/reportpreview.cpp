#include "reportpreview.h"

#include "reportpainter.h"

#include <memory>

namespace vellacor::report {

PreviewRequest previewRequest(const QList<Page> &pages, const QString &fileName)
{
    auto shared = std::make_shared<const QList<Page>>(pages);
    const PageSetup setup = pages.isEmpty() ? PageSetup() : pages.first().setup;
    PreviewRequest request;
    request.jobName = setup.jobName;
    if (!fileName.isEmpty())
        request.fileName = fileName;
    request.setupPrinter = [setup](QPrinter *printer) { setupPrinter(printer, setup); };
    request.paint = [shared](QPrinter *printer) { printPages(printer, *shared); };
    return request;
}

void preview(const Layout &layout, const ReportInput &input, const QString &fileName)
{
    preview(layoutPages(layout, input), fileName);
}

void preview(const QList<Page> &pages, const QString &fileName)
{
    prompter().preview(previewRequest(pages, fileName));
}

} // namespace vellacor::report
