#pragma once
// Report layouts as data: a page set-up and two bands (page header, detail),
// each a table of elements placed in millimetres from the top-left corner of
// their band. The documents are written as such tables (documents.h); the
// layout step (reportengine.h) turns them and the rows into pages.

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace vellacor::report {

// A box width that follows the printed text.
inline constexpr double AutoSize = -1.0;

enum class ElementKind {
    Label,      // fixed text or a caption set at print time
    DataText,   // one value on one line
    Memo,       // a long value broken between words
    HorizontalRule,
    VerticalRule,
    Rectangle,  // thin black frame
    Picture,
    QrCode,     // a QR code of the value, a square as wide as the box; nothing for an empty value
};

enum class Align { Left, Centre, Right, Justify };

struct FontSpec {
    QString family;        // as the layouts name it ("Arial", "Tahoma"); mapped in reportfonts.h
    double pointSize = 10;
    bool bold = false;

    bool operator==(const FontSpec &) const = default;
};

enum class ContentKind {
    None,         // rules, frames, pictures
    Fixed,        // `text`
    Field,        // `field` of the data source `source` (empty: the rows of the report)
    Caption,      // a caption named `caption`, set at print time
    PageNumber,   // the number of the page being printed
    Sequence,     // running count of detail rows printed so far, from 1
    Today,        // the print date in the short date form
};

struct Content {
    ContentKind kind = ContentKind::None;
    QString text;     // Fixed: the text; every other kind: printed before the value
    QString source;   // Field: the secondary source's name, empty for the report's rows
    QString field;    // Field
    QString caption;  // Caption
    QString picture;  // Picture: resource path of the image
};

struct Element {
    QString name;  // what the element is, for reading the tables and the pages
    ElementKind kind = ElementKind::Label;
    // Millimetres from the band's top-left corner. For a centred auto-size
    // element `left` is the centre axis. Rules use width (horizontal) or
    // height (vertical) only.
    double left = 0, top = 0, width = 0, height = 0;
    FontSpec font;
    Align align = Align::Left;
    bool wordWrap = false;  // break lines between words inside the box
    bool stretch = false;   // a memo that grows downward when its text needs more room
    Content content;
    QString hook;           // name of a text hook applied to the value (e.g. the formatted name)
    int from = 0;           // first character printed (0-based)
    int count = -1;         // characters printed from `from`; -1 for all
    QString numberFormat;   // e.g. "000.0": at least three integer digits and one decimal

    bool autoSize() const { return width == AutoSize; }
    bool isText() const
    {
        return kind == ElementKind::Label || kind == ElementKind::DataText || kind == ElementKind::Memo;
    }

    Element &withHook(const QString &h) { hook = h; return *this; }
    Element &characters(int first, int n) { from = first; count = n; return *this; }
    Element &formatted(const QString &f) { numberFormat = f; return *this; }
    Element &wrapped() { wordWrap = true; return *this; }
};

struct Band {
    double height = 0;    // mm; 0 for an empty band
    bool canGrow = false; // grows with its stretching memos; otherwise they are cut at its bottom
    QList<Element> elements;
};

struct PageSetup {
    QSizeF paperMm{297, 210};                       // A4 landscape
    QMarginsF marginsMm{6.35, 6.35, 6.35, 6.35};
    QString jobName = QStringLiteral("Report");

    double printableHeight() const { return paperMm.height() - marginsMm.top() - marginsMm.bottom(); }
    double printableWidth() const { return paperMm.width() - marginsMm.left() - marginsMm.right(); }
};

struct Layout {
    QString name;
    PageSetup page;
    Band header;         // printed at the top of every page
    Band detail;         // printed once per row
    QString breakField;  // a new page starts whenever this field's value changes
};

} // namespace vellacor::report
