/*
 * Turns laid-out pages into ink: each item's place in millimetres is scaled to the device and
 * painted black, or drawn as a picture. PageDrawer moves the painter's origin to the margin corner
 * and hands the page to a short-lived PagePainter, which chooses the drawing by item kind and
 * fills the drawer's picture store as it goes. paintPages walks a paged document and starts the
 * device pages. writePdf runs it into a QSaveFile, whose target changes only at the commit.
 */
#include "reportpainter.h"

#include "reportfonts.h"

#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <functional>
#include <memory>
#include <qrencode.h>

namespace vellacor::report {

QPageLayout pageLayoutOf(const PageSetup &setup)
{
    const QSizeF paper = setup.paperMm;
    const bool landscape = paper.width() > paper.height();
    // QPageLayout swaps the sides itself for Landscape, so it needs the portrait size: the default
    // 297 x 210 goes in as 210 x 297 with Landscape.
    const QSizeF portrait = landscape ? paper.transposed() : paper;
    const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, setup.marginsMm,
                       QPageLayout::Millimeter);
}

namespace {

// Draws the items of one page; the pictures come from the drawer's store.
class PagePainter {
public:
    PagePainter(QPainter &painter, const QPaintDevice *device, QHash<QString, QImage> &images)
        : m_painter(painter), m_device(device), m_images(images)
    {
    }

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
        // Version 0 lets the library take the smallest code that holds the text, and 8-bit mode
        // keeps its UTF-8 bytes as they are. The unique_ptr frees the code with QRcode_free on
        // each way out.
        std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
            QRcode_encodeString(item.qrText.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
        // A text that cannot be encoded, such as one too long for a code, leaves no ink; the rest
        // of the page is still drawn.
        if (!qr)
            return;
        constexpr int QuietZone = 4;
        const int n = qr->width;
        // The box is shared between the modules and the blank border: 25 modules in a box of 33 mm
        // give 33 / (25 + 8) = 1 mm each.
        const double module = item.rect.width() / (n + 2 * QuietZone);
        const double left = item.rect.left() + QuietZone * module, top = item.rect.top() + QuietZone * module;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n;) {
                // Bit 0 of a module's byte is its colour, 1 for black; the other bits tell its
                // role and must be masked off.
                if (!(qr->data[y * n + x] & 1)) {
                    ++x;
                    continue;
                }
                // Black neighbours in a row become one rectangle, so no seam can show between
                // them: black modules at 0, 1 and 2 give one fill three modules wide, and x goes
                // on at 3.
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
        // m_hasFont covers the first text: its font may equal the default m_font while the painter
        // still carries another.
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
        // A picture that cannot be loaded is stored too, as a null image, so it is tried once per
        // drawer. The returned reference points into the hash and must be used before the next
        // insert.
        if (it == m_images.end())
            it = m_images.insert(path, QImage(path));
        return it.value();
    }

    QPainter &m_painter;
    const QPaintDevice *m_device;
    QHash<QString, QImage> &m_images;
    FontSpec m_font;  // the painter's font, set again only when it changes
    bool m_hasFont = false;
};

} // namespace

double mmToDevice(double mm, const QPaintDevice *device)
{
    return mm * device->logicalDpiX() / 25.4;
}

PageDrawer::PageDrawer() = default;
PageDrawer::~PageDrawer() = default;

void PageDrawer::draw(QPainter &painter, const Page &page, QPointF marginCornerMm)
{
    const QPaintDevice *device = painter.device();
    // Replaces the transform instead of adding to it, or the offsets of successive pages would
    // pile up on the same painter.
    painter.setTransform(
        QTransform::fromTranslate(mmToDevice(marginCornerMm.x(), device), mmToDevice(marginCornerMm.y(), device)));
    PagePainter(painter, device, m_images).paint(page);
}

void PageDrawer::drawOnPaper(QPainter &painter, const Page &page)
{
    draw(painter, page, {page.setup.marginsMm.left(), page.setup.marginsMm.top()});
}

void PageDrawer::drawOnPage(QPainter &painter, QPagedPaintDevice *device, const Page &page)
{
    // The layout's margin corner, wherever the device put its own origin (a
    // printer may keep wider margins than asked).
    const QRectF paintRect = device->pageLayout().paintRect(QPageLayout::Millimeter);
    // With a layout margin of 6.35 mm and a device whose paint area starts at 8 mm, the shift is
    // -1.65 mm, so the text still lies 6.35 mm from the paper's edge. Equal margins give no shift.
    draw(painter, page, {page.setup.marginsMm.left() - paintRect.left(), page.setup.marginsMm.top() - paintRect.top()});
}

namespace {

// Pages already laid out, as a paged document.
class PageList final : public PagedDocument {
public:
    // Keeps a reference, so the list must outlive this object. The set-up comes from the first
    // page, or is the default for an empty list.
    explicit PageList(const QList<Page> &pages)
        : m_pages(pages), m_setup(pages.isEmpty() ? PageSetup() : pages.first().setup)
    {
    }
    int pageCount() const override { return int(m_pages.size()); }
    Page page(int index) const override { return m_pages.at(index); }
    const PageSetup &setup() const override { return m_setup; }
    PageStart rowsOn(int) const override { return {-1, 0}; }  // laid out elsewhere: the rows are not known

private:
    const QList<Page> &m_pages;
    PageSetup m_setup;
};

} // namespace

void paintPages(QPainter &painter, QPagedPaintDevice *device, const PagedDocument &pages,
                const std::function<bool(int pageNumber)> &chosen)
{
    PageDrawer drawer;
    bool first = true;
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (chosen && !chosen(i + 1))
            continue;
        // Starting the painter has already opened the first device page. Only drawn pages count:
        // with pages 2 and 3 chosen, newPage is called once, before page 3.
        if (!first)
            device->newPage();
        first = false;
        drawer.drawOnPage(painter, device, pages.page(i));
    }
}

bool writePdf(const PagedDocument &pages, const QString &path, QString *error, const KeepFile &keep)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(pageLayoutOf(pages.setup()));
        writer.setTitle(pages.setup().jobName);
        writer.setCreator(QStringLiteral("Vellacor"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("Não foi possível iniciar o arquivo PDF.");
            file.cancelWriting();
            return false;
        }
        paintPages(painter, &writer, pages);
        // Ends the PDF while the writer still exists; leaving the block then destroys the writer,
        // so nothing more is written to the file when `keep` and the commit run.
        painter.end();
    }
    if (keep && !keep(error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writePdf(const QList<Page> &pages, const QString &path, QString *error)
{
    return writePdf(PageList(pages), path, error);
}

} // namespace vellacor::report
