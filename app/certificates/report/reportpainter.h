#pragma once
// One drawing of laid-out pages for every output: the preview's page images,
// the printer and the PDF file all go through PageDrawer.

#include "reportengine.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPointF>
#include <QString>
#include <functional>

class QPaintDevice;
class QPainter;
class QPagedPaintDevice;

namespace vellacor::report {

// Millimetres to device units, the one conversion of the drawing.
double mmToDevice(double mm, const QPaintDevice *device);

// The paper, its orientation and the margins of a layout, for a printer or
// a PDF writer.
QPageLayout pageLayoutOf(const PageSetup &setup);

// Draws laid-out pages one at a time on painters of any device, keeping what
// the pages share (the decoded pictures) from one page to the next. Every
// output goes through it: the preview's page images, the printer, the PDF.
class PageDrawer {
public:
    PageDrawer();
    ~PageDrawer();

    // On a painter active on a device as big as the paper (a preview image).
    void drawOnPaper(QPainter &painter, const Page &page);
    // On a painter active on a printer or PDF writer, its page already started.
    void drawOnPage(QPainter &painter, QPagedPaintDevice *device, const Page &page);

private:
    // The painter's transform is replaced: its origin goes to the layout's
    // margin corner, `marginCornerMm` from the device's origin.
    void draw(QPainter &painter, const Page &page, QPointF marginCornerMm);

    QHash<QString, QImage> m_images;
};

// Draws the chosen pages (by number, from 1; every page without a choice) on
// a painter active on `device`, starting a new device page before every page
// but the first. The document is laid out and drawn one page at a time, so a
// long print holds one page in memory.
void paintPages(QPainter &painter, QPagedPaintDevice *device, const PagedDocument &document,
                const std::function<bool(int pageNumber)> &chosen = {});

// Called once a PDF file is written whole, before it takes its name: false
// keeps nothing (and says why in `error`).
using KeepFile = std::function<bool(QString *error)>;

// Writes the pages to a PDF file through a QSaveFile, so a failed write never
// replaces a good file; false with `error` set when it cannot. The paged
// document is laid out and written one page at a time.
bool writePdf(const QList<Page> &pages, const QString &path, QString *error = nullptr);
bool writePdf(const PagedDocument &document, const QString &path, QString *error = nullptr,
              const KeepFile &keep = {});

} // namespace vellacor::report
