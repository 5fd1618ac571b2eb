#pragma once
// The layout step: layouts plus rows become pages of positioned items, in
// millimetres from the top-left corner of the printable area (the margins).
// Nothing here paints; reportpainter.h draws the pages on any device, so the
// preview, the printer and the PDF show the same lines in the same places.

#include "reportdata.h"
#include "reportlayout.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace vellacor::report {

struct PlacedWord {
    QString text;
    double x = 0;
};

struct PlacedLine {
    QString text;
    double x = 0;         // left end of the line
    double baseline = 0;
    double width = 0;     // advance of the printed text
    QList<PlacedWord> words;  // set for justified lines: each word at its own place
};

enum class ItemKind { Text, Fill, Frame, Picture, QrCode };

struct PlacedItem {
    QString name;
    ItemKind kind = ItemKind::Text;
    QRectF rect;            // the box on the page; for rules the strip of ink itself
    FontSpec font;
    QList<PlacedLine> lines;
    QString picture;
    QString qrText;         // QrCode: the text the code holds

    QString text() const;   // the printed lines joined with line breaks
};

struct Page {
    int number = 1;
    PageSetup setup;
    QList<PlacedItem> items;

    // The first item of that name, or nullptr.
    const PlacedItem *item(const QString &name) const;
};

// Thickness of every rule and frame line.
inline constexpr double RuleWidthPt = 0.75;
double pointsToMm(double points);

// Text metrics in millimetres, taken at a fixed high resolution with the
// report fonts so that the line breaks do not depend on the output device.
namespace metrics {
double ascent(const FontSpec &font);
double lineHeight(const FontSpec &font);
double width(const FontSpec &font, const QString &text);
} // namespace metrics

// Breaks a text into the lines of a box `width` mm wide: between words, a
// word wider than the box between characters. Line breaks in the text start
// new paragraphs. `lastOfParagraph` receives one flag per line.
QStringList breakLines(const FontSpec &font, const QString &text, double width,
                       QList<bool> *lastOfParagraph = nullptr);

// "000.0": at least as many integer digits as zeros before the point, exactly
// as many decimals as zeros after it. Empty for a value that is no number.
QString formatNumber(const QVariant &value, const QString &format);

// Where a page starts: its first row (-1 on the header-only page of an empty
// report) and the number of rows it takes.
struct PageStart {
    int firstRow = 0;
    int rows = 0;
};

// The pages of a print, laid out when they are asked for: the preview lays
// out the pages it shows, the printer and the PDF one page at a time.
class PagedDocument {
public:
    virtual ~PagedDocument();
    virtual int pageCount() const = 0;
    // The page at `index` (from 0), numbered in the print.
    virtual Page page(int index) const = 0;
    // Paper, margins and job name of the print.
    virtual const PageSetup &setup() const = 0;
    // The rows the page at `index` prints (none: rows 0).
    virtual PageStart rowsOn(int index) const = 0;
};

// A layout over its rows as a paged document. The page breaks are found once,
// when it is built, measuring only the bands whose height decides them; each
// page then takes the time of that page alone, so the first page of a long
// print shows as soon as that of a short one. A layout whose detail band
// cannot share a page with another (two of them and the header are taller
// than the page) puts each row on a page of its own without reading any:
// rows read as they are needed are then read only for the pages asked for.
// The sources of the input are read again at every page: they must outlive
// the report (ReportInput::hold) and stand still while it is in use.
class PagedReport final : public PagedDocument {
public:
    PagedReport(Layout layout, ReportInput input);

    int pageCount() const override;
    // Exactly as layoutPages gives it.
    Page page(int index) const override;
    const PageSetup &setup() const override { return m_layout.page; }
    PageStart rowsOn(int index) const override;

    // Whether every row of the layout takes a page of its own.
    static bool rowPerPage(const Layout &layout);

private:
    Layout m_layout;
    ReportInput m_input;
    bool m_rowPerPage = false;
    QList<PageStart> m_starts;  // the planned pages, unless a row per page
};

// Every page at once (the tests' view of a report).
QList<Page> layoutPages(const Layout &layout, const ReportInput &input);

} // namespace vellacor::report
