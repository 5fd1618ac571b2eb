#pragma once
// One drawing of laid-out pages for every output: the preview, the printer
// and the PDF file all go through paintPages.

#include "reportengine.h"

#include <QList>
#include <QString>

class QPaintDevice;
class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace vellacor::report {

// Millimetres to device units, the one conversion of the drawing.
double mmToDevice(double mm, const QPaintDevice *device);

// Page size A4 landscape, margins and job name of the layout.
void setupPrinter(QPrinter *printer, const PageSetup &setup);

// Draws the pages on a painter active on `device` (its transform is replaced), starting a new device page
// before every page but the first.
void paintPages(QPainter &painter, QPagedPaintDevice *device, const QList<Page> &pages);

// Prints the pages (those of the printer's page ranges, when it has any).
bool printPages(QPrinter *printer, const QList<Page> &pages);

// Writes the pages to a PDF file; false with `error` set when it cannot.
bool writePdf(const QList<Page> &pages, const QString &path, QString *error = nullptr);

} // namespace vellacor::report
