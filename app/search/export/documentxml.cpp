#include "documentxml.h"

#include "utf8.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vellacor::exporting {

namespace {

constexpr int cellMargin = 57;       // twips left and right inside a cell (1 mm)
constexpr int normalHalfPoints = 22;  // 11 pt
constexpr int smallestHalfPoints = 12;  // 6 pt
constexpr int titleHalfPoints = 24;  // 12 pt
// A column should hold this many characters of average width (about half
// the font size) on one line.
constexpr int charactersPerColumn = 8;

int neededWidth(int halfPoints)
{
    // characters x half the size in points x 20 twips a point, plus the cell's margins
    return charactersPerColumn * halfPoints * 5 + 2 * cellMargin;
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// The entity an XML special character is written as; empty for any other.
std::string_view entityOf(char32_t c)
{
    switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case u'"': return "&quot;";
    default: return {};
    }
}

} // namespace

DocumentLayout documentLayout(int columns)
{
    DocumentLayout l;
    l.columns = std::max(1, columns);
    // A4 portrait with 2.5 cm margins, as a word processor's new document.
    l.pageWidth = 11906;
    l.pageHeight = 16838;
    l.sideMargin = l.topMargin = 1417;
    l.fontHalfPoints = normalHalfPoints;
    if ((l.pageWidth - 2 * l.sideMargin) / l.columns < neededWidth(normalHalfPoints)) {
        // A4 landscape with 1.5 cm margins, the font as large as the columns allow.
        l.landscape = true;
        std::swap(l.pageWidth, l.pageHeight);
        l.sideMargin = l.topMargin = 850;
        const int usable = (l.pageWidth - 2 * l.sideMargin) / l.columns - 2 * cellMargin;
        l.fontHalfPoints = std::clamp(usable / (charactersPerColumn * 5), smallestHalfPoints, normalHalfPoints);
    }
    l.cellWidth = (l.pageWidth - 2 * l.sideMargin) / l.columns;
    return l;
}

void appendRunContent(QByteArray &out, QStringView text)
{
    static constexpr char openText[] = "<w:t xml:space=\"preserve\">";
    static constexpr char closeText[] = "</w:t>";
    // At most 40 bytes for one UTF-16 unit (a line break closing a text).
    const qsizetype start = out.size();
    out.resize(start + text.size() * 40 + 8);
    char *p = out.data() + start;
    auto put = [&p](const char *s, size_t n) {
        memcpy(p, s, n);
        p += n;
    };
    bool open = false;
    auto closeIfOpen = [&] {
        if (open)
            put(closeText, sizeof closeText - 1);
        open = false;
    };
    const char16_t *c = text.utf16();
    const char16_t *const end = c + text.size();
    for (; c < end; ++c) {
        const char16_t u = *c;
        if (u == u'\r' || u == u'\n') {
            if (u == u'\r' && c + 1 < end && c[1] == u'\n')
                ++c;
            closeIfOpen();
            put("<w:br/>", 7);
            continue;
        }
        if (u == u'\t') {
            closeIfOpen();
            put("<w:tab/>", 8);
            continue;
        }
        if (!open) {
            put(openText, sizeof openText - 1);
            open = true;
        }
        if (u < 0x80) {
            // Control characters cannot be carried by XML and would make the
            // whole document unreadable.
            if (const std::string_view entity = entityOf(u); !entity.empty())
                put(entity.data(), entity.size());
            else if (u >= 0x20)
                *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && c + 1 < end && QChar::isLowSurrogate(c[1])) {
            const char32_t v = QChar::surrogateToUcs4(u, c[1]);
            ++c;
            *p++ = char(0xF0 | (v >> 18));
            *p++ = char(0x80 | ((v >> 12) & 0x3F));
            *p++ = char(0x80 | ((v >> 6) & 0x3F));
            *p++ = char(0x80 | (v & 0x3F));
        } else if (u != 0xFFFE && u != 0xFFFF) {
            const char16_t v = QChar::isSurrogate(u) ? char16_t(0xFFFD) : u;
            *p++ = char(0xE0 | (v >> 12));
            *p++ = char(0x80 | ((v >> 6) & 0x3F));
            *p++ = char(0x80 | (v & 0x3F));
        }
    }
    closeIfOpen();
    out.resize(p - out.constData());
}

namespace {

// The most a run's content takes for one byte of UTF-8 text: a character
// that opens a text and a tab that closes it take 41 bytes for two.
constexpr qsizetype runBytesPerByte = 21;

// The bytes a run's text takes as they are: ASCII but for the controls and
// the XML specials.
constexpr std::array<bool, 256> plainAscii = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b)
        plain[size_t(b)] = b != '&' && b != '<' && b != '>' && b != '"';
    return plain;
}();

// Writes `utf8` as a run's content at `p` (room for runBytesPerByte a byte,
// and a closing tag, must be there) and returns the end of what it wrote;
// null for text to hand to Qt's decoder instead (nothing valid written).
char *putRunContent(char *p, QByteArrayView utf8)
{
    static constexpr char openText[] = "<w:t xml:space=\"preserve\">";
    static constexpr char closeText[] = "</w:t>";
    auto put = [&p](const char *s, size_t n) {
        memcpy(p, s, n);
        p += n;
    };
    bool open = false;
    const char *c = utf8.data();
    const char *const end = c + utf8.size();
    while (c < end) {
        // The common case first: a stretch of plain ASCII, copied at once.
        const char *plain = c;
        while (plain < end && plainAscii[static_cast<unsigned char>(*plain)])
            ++plain;
        if (plain > c) {
            if (!open) {
                put(openText, sizeof openText - 1);
                open = true;
            }
            put(c, size_t(plain - c));
            c = plain;
            continue;
        }
        const char *const from = c;
        const char32_t u = utf8::nextCharacter(c, end);
        if (u == utf8::handToQt)
            return nullptr;
        if (u == u'\r' || u == u'\n' || u == u'\t') {
            if (u == u'\r' && c < end && *c == '\n')
                ++c;
            if (open)
                put(closeText, sizeof closeText - 1);
            open = false;
            if (u == u'\t')
                put("<w:tab/>", 8);
            else
                put("<w:br/>", 7);
            continue;
        }
        if (!open) {
            put(openText, sizeof openText - 1);
            open = true;
        }
        // Control characters and the two non-characters XML cannot carry are dropped.
        if (const std::string_view entity = entityOf(u); !entity.empty())
            put(entity.data(), entity.size());
        else if (u >= 0x20 && u != 0xFFFE && u != 0xFFFF)
            put(from, size_t(c - from));
    }
    if (open)
        put(closeText, sizeof closeText - 1);
    return p;
}

} // namespace

void appendRunContent(QByteArray &out, QByteArrayView utf8)
{
    const qsizetype start = out.size();
    out.resize(start + utf8.size() * runBytesPerByte + 8);
    if (char *end = putRunContent(out.data() + start, utf8)) {
        out.resize(end - out.constData());
        return;
    }
    out.resize(start);
    appendRunContent(out, QString::fromUtf8(utf8));
}

void appendTableCell(QByteArray &out, const QByteArrayView &cellStart, QByteArrayView utf8)
{
    out += cellStart;
    if (utf8.isEmpty()) {
        out += "<w:p/>";
    } else {
        out += "<w:p><w:r>";
        appendRunContent(out, utf8);
        out += "</w:r></w:p>";
    }
    out += "</w:tc>";
}

void appendTableRow(QByteArray &out, QByteArrayView cellStart, std::span<const QByteArrayView> cells)
{
    static constexpr char emptyCell[] = "<w:p/></w:tc>";
    static constexpr char runStart[] = "<w:p><w:r>";
    static constexpr char runEnd[] = "</w:r></w:p></w:tc>";
    qsizetype bound = 16;
    for (const QByteArrayView &cell : cells)
        bound += cellStart.size() + sizeof runStart + sizeof runEnd + cell.size() * runBytesPerByte + 8;
    const qsizetype start = out.size();
    out.resize(start + bound);
    char *p = out.data() + start;
    auto put = [&p](const char *s, size_t n) {
        memcpy(p, s, n);
        p += n;
    };
    put("<w:tr>", 6);
    for (const QByteArrayView &cell : cells) {
        put(cellStart.data(), size_t(cellStart.size()));
        if (cell.isEmpty()) {
            put(emptyCell, sizeof emptyCell - 1);
            continue;
        }
        put(runStart, sizeof runStart - 1);
        p = putRunContent(p, cell);
        if (!p) {  // a cell for Qt's decoder: the row the slow way
            out.resize(start);
            appendTableRowStart(out, false);
            for (const QByteArrayView &each : cells)
                appendTableCell(out, cellStart, each);
            appendTableRowEnd(out);
            return;
        }
        put(runEnd, sizeof runEnd - 1);
    }
    put("</w:tr>", 7);
    out.resize(p - out.constData());
}

namespace {

void appendParagraph(QByteArray &out, QStringView text, const char *runProperties)
{
    if (text.isEmpty()) {
        out += "<w:p/>";
        return;
    }
    out += "<w:p><w:r>";
    out += runProperties;
    appendRunContent(out, text);
    out += "</w:r></w:p>";
}

} // namespace

void appendTableRowStart(QByteArray &out, bool heading)
{
    // The heading row is repeated at the top of every page.
    out += heading ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
}

QByteArray tableCellStart(const DocumentLayout &layout)
{
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + number(layout.cellWidth) + "\" w:type=\"dxa\"/></w:tcPr>";
}

void appendTableCell(QByteArray &out, const QByteArray &cellStart, QStringView text, bool heading)
{
    out += cellStart;
    appendParagraph(out, text, heading ? "<w:rPr><w:b/></w:rPr>" : "");
    out += "</w:tc>";
}

void appendTableRowEnd(QByteArray &out)
{
    out += "</w:tr>";
}

QByteArray documentStart(const DocumentLayout &layout, const QString &title, const QStringList &headings)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // The title keeps a text size of its own, whatever the table's.
    const QByteArray titleSize = number(titleHalfPoints);
    appendParagraph(out, title, ("<w:rPr><w:sz w:val=\"" + titleSize + "\"/><w:szCs w:val=\"" + titleSize + "\"/></w:rPr>").constData());
    out += "<w:p/>";

    out += "<w:tbl><w:tblPr><w:tblW w:w=\"" + number(layout.cellWidth * layout.columns) + "\" w:type=\"dxa\"/><w:tblBorders>";
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    const QByteArray margin = number(cellMargin);
    out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"" + margin
           + "\" w:type=\"dxa\"/><w:right w:w=\"" + margin + "\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    for (int i = 0; i < layout.columns; ++i)
        out += "<w:gridCol w:w=\"" + number(layout.cellWidth) + "\"/>";
    out += "</w:tblGrid>";
    appendTableRowStart(out, true);
    const QByteArray cellStart = tableCellStart(layout);
    for (const QString &heading : headings)
        appendTableCell(out, cellStart, heading, true);
    appendTableRowEnd(out);
    return out;
}

QByteArray documentEnd(const DocumentLayout &layout)
{
    return "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"" + number(layout.pageWidth) + "\" w:h=\"" + number(layout.pageHeight)
           + (layout.landscape ? "\" w:orient=\"landscape\"/>" : "\"/>") + "<w:pgMar w:top=\"" + number(layout.topMargin)
           + "\" w:right=\"" + number(layout.sideMargin) + "\" w:bottom=\"" + number(layout.topMargin) + "\" w:left=\""
           + number(layout.sideMargin) + "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

QByteArray documentStyles(const DocumentLayout &layout)
{
    const QByteArray size = number(layout.fontHalfPoints);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
           "<w:rPrDefault><w:rPr><w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/></w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
           "</w:docDefaults></w:styles>";
}

} // namespace vellacor::exporting
