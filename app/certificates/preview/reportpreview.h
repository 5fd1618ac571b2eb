#pragma once
// Hands a laid-out report to the modal print preview of the modal seam, for
// the tabs that print (the report layer itself never shows a window).

#include "prompter.h"
#include "reportengine.h"

#include <QList>

namespace vellacor::report {

// A preview of the pages for Prompter::preview; "Salvar PDF" offers fileName
// (the request's own default when empty).
PreviewRequest previewRequest(const QList<Page> &pages, const QString &fileName = {});

// Lays the report out and shows it in the modal print preview.
void preview(const Layout &layout, const ReportInput &input, const QString &fileName = {});
// Shows pages already laid out in the modal print preview.
void preview(const QList<Page> &pages, const QString &fileName = {});

} // namespace vellacor::report
