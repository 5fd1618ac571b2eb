#pragma once
// Hands a report to the modal print preview of the modal seam, for the tabs
// that print (the report layer itself never shows a window). The preview
// lays out and paints the pages it shows; printing and "Salvar PDF" go
// through the report layer's printer and PDF writer one page at a time.

#include "prompter.h"
#include "reportengine.h"

#include <memory>

namespace vellacor::report {

// A preview of the document for Prompter::preview; "Salvar PDF" offers
// fileName (the request's own default when empty).
PreviewRequest previewRequest(std::shared_ptr<const PagedDocument> document, const QString &fileName = {});
PreviewRequest previewRequest(const Layout &layout, const ReportInput &input, const QString &fileName = {});

// Shows the report, or a document, in the modal print preview.
void preview(const Layout &layout, const ReportInput &input, const QString &fileName = {});
void preview(std::shared_ptr<const PagedDocument> document, const QString &fileName = {});

} // namespace vellacor::report
