#include "reportpainter.h"

#include "reportfonts.h"

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <memory>
#include <qrencode.h>

namespace vellacor::report {

namespace {

QPageLayout pageLayoutOf(const PageSetup &setup)
{
    const QSizeF paper = setup.paperMm;
    const bool landscape = paper.width() > paper.height();
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, setup.marginsMm,
                       QPageLayout::Millimeter);
}

class PagePainter {
public:
    PagePainter(QPainter &painter, const QPaintDevice *device) : m_painter(painter), m_device(device) {}

    void paint(const Page &page)
    {
        for (const PlacedItem &item : page.items)
            paint(item);
    }

private:
    QPointF at(double xMm, double yMm) const { return {mmToDevice(xMm, m_device), mmToDevice(yMm, m_device)}; }
    QRectF box(const QRectF &mm) const { return {at(mm.left(), mm.top()), at(mm.right(), mm.bottom())}; }

    void paint(const PlacedItem &item)
    {
        switch (item.kind) {
        case ItemKind::Text: paintText(item); break;
        case ItemKind::Fill: m_painter.fillRect(box(item.rect), Qt::black); break;
        case ItemKind::Frame: paintFrame(item.rect); break;
        case ItemKind::Picture: m_painter.drawImage(box(item.rect), image(item.picture)); break;
        case ItemKind::QrCode: paintQrCode(item); break;
        }
    }

    // The modules of the code drawn as black runs on the paper, the quiet
    // zone around them left blank.
    void paintQrCode(const PlacedItem &item)
    {
        std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
            QRcode_encodeString(item.qrText.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        if (!qr)
            return;
        constexpr int QuietZone = 4;
        const int n = qr->width;
        const double module = item.rect.width() / (n + 2 * QuietZone);
        const double left = item.rect.left() + QuietZone * module, top = item.rect.top() + QuietZone * module;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n;) {
                if (!(qr->data[y * n + x] & 1)) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < n && (qr->data[y * n + end] & 1))
                    ++end;
                m_painter.fillRect(box({left + x * module, top + y * module, (end - x) * module, module}), Qt::black);
                x = end;
            }
        }
    }

    void paintText(const PlacedItem &item)
    {
        if (!m_hasFont || !(item.font == m_font)) {
            m_painter.setFont(reportFont(item.font));
            m_font = item.font;
            m_hasFont = true;
        }
        m_painter.setPen(Qt::black);
        for (const PlacedLine &line : item.lines) {
            if (line.words.isEmpty()) {
                if (!line.text.isEmpty())
                    m_painter.drawText(at(line.x, line.baseline), line.text);
                continue;
            }
            for (const PlacedWord &w : line.words)
                m_painter.drawText(at(w.x, line.baseline), w.text);
        }
    }

    // The frame's lines lie inside its box.
    void paintFrame(const QRectF &r)
    {
        const double t = pointsToMm(RuleWidthPt);
        m_painter.fillRect(box({r.left(), r.top(), r.width(), t}), Qt::black);
        m_painter.fillRect(box({r.left(), r.bottom() - t, r.width(), t}), Qt::black);
        m_painter.fillRect(box({r.left(), r.top(), t, r.height()}), Qt::black);
        m_painter.fillRect(box({r.right() - t, r.top(), t, r.height()}), Qt::black);
    }

    const QImage &image(const QString &path)
    {
        auto it = m_images.find(path);
        if (it == m_images.end())
            it = m_images.insert(path, QImage(path));
        return it.value();
    }

    QPainter &m_painter;
    const QPaintDevice *m_device;
    QHash<QString, QImage> m_images;
    FontSpec m_font;  // the painter's font, set again only when it changes
    bool m_hasFont = false;
};

// Moves the painter's origin to the layout's margin corner, wherever the
// device put its own (a printer may keep wider margins than asked).
void alignOrigin(QPainter &painter, QPagedPaintDevice *device, const PageSetup &setup)
{
    const QRectF paintRect = device->pageLayout().paintRect(QPageLayout::Millimeter);
    const double dx = setup.marginsMm.left() - paintRect.left();
    const double dy = setup.marginsMm.top() - paintRect.top();
    painter.setTransform(QTransform::fromTranslate(mmToDevice(dx, device), mmToDevice(dy, device)));
}

bool wanted(const QPrinter *printer, int pageNumber)
{
    const QPageRanges ranges = printer->pageRanges();
    return ranges.isEmpty() || ranges.contains(pageNumber);
}

} // namespace

double mmToDevice(double mm, const QPaintDevice *device)
{
    return mm * device->logicalDpiX() / 25.4;
}

void setupPrinter(QPrinter *printer, const PageSetup &setup)
{
    printer->setPageLayout(pageLayoutOf(setup));
    printer->setDocName(setup.jobName);
}

void paintPages(QPainter &painter, QPagedPaintDevice *device, const QList<Page> &pages)
{
    PagePainter pagePainter(painter, device);
    bool first = true;
    for (const Page &page : pages) {
        if (!first)
            device->newPage();
        first = false;
        alignOrigin(painter, device, page.setup);
        pagePainter.paint(page);
    }
}

bool printPages(QPrinter *printer, const QList<Page> &pages)
{
    QList<Page> chosen;
    for (const Page &p : pages) {
        if (wanted(printer, p.number))
            chosen.append(p);
    }
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    paintPages(painter, printer, chosen);
    return painter.end();
}

bool writePdf(const QList<Page> &pages, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const PageSetup setup = pages.isEmpty() ? PageSetup() : pages.first().setup;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(pageLayoutOf(setup));
        writer.setTitle(setup.jobName);
        writer.setCreator(QStringLiteral("Vellacor"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("Não foi possível iniciar o arquivo PDF.");
            file.cancelWriting();
            return false;
        }
        paintPages(painter, &writer, pages);
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace vellacor::report
