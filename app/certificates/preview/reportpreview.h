#pragma once
// Hands a report to the modal print preview of the modal seam, for the tabs
// that print (the report layer itself never shows a window nor knows a
// printer). The preview lays out and paints the pages it shows; printing and
// "Salvar PDF" go through the printer and the report layer's PDF writer one
// page at a time.

#include "prompter.h"
#include "reportengine.h"

#include <QList>
#include <memory>

class QPrinter;

namespace vellacor::report {

// The paper, margins and job name of the layout, on a printer.
void setupPrinter(QPrinter *printer, const PageSetup &setup);

// Prints the pages of the printer's page ranges (every page when it has
// none), laid out and drawn one at a time; `printed` receives their numbers
// (from 1).
bool printPages(QPrinter *printer, const PagedDocument &document, QList<int> *printed = nullptr);

// A preview of the document for Prompter::preview; "Salvar PDF" offers
// fileName (the request's own default when empty).
PreviewRequest previewRequest(const std::shared_ptr<const PagedDocument> &document, const QString &fileName = {});
PreviewRequest previewRequest(const Layout &layout, const ReportInput &input, const QString &fileName = {});

// Shows the report, or a document, in the modal print preview.
void preview(const Layout &layout, const ReportInput &input, const QString &fileName = {});
void preview(const std::shared_ptr<const PagedDocument> &document, const QString &fileName = {});

} // namespace vellacor::report
