#include "reportpreview.h"

#include "reportpainter.h"

#include <memory>

namespace vellacor::report {

PreviewRequest previewRequest(const QList<Page> &pages)
{
    auto shared = std::make_shared<const QList<Page>>(pages);
    const PageSetup setup = pages.isEmpty() ? PageSetup() : pages.first().setup;
    PreviewRequest request;
    request.jobName = setup.jobName;
    request.setupPrinter = [setup](QPrinter *printer) { setupPrinter(printer, setup); };
    request.paint = [shared](QPrinter *printer) { printPages(printer, *shared); };
    return request;
}

void preview(const Layout &layout, const ReportInput &input)
{
    preview(layoutPages(layout, input));
}

void preview(const QList<Page> &pages)
{
    prompter().preview(previewRequest(pages));
}

} // namespace vellacor::report
