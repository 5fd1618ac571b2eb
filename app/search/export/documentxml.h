#pragma once
// The WordprocessingML of the document export, as UTF-8 bytes: the page set
// up for the number of columns, the start of the document (title, empty
// paragraph, table properties and heading row), one table row, and the end
// (table end, empty paragraph, section properties), plus the styles part
// that carries the table's font size.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <span>

namespace vellacor::exporting {

// Deflate level of the document's parts: a moderate level, since a long
// table is mostly repeated markup and the highest levels cost several times
// the time for a few per cent of size.
constexpr int documentCompressionLevel = 1;

// The longest document part written without the zip64 extension (which the
// common word processors refuse in small files): libzip decides that before
// the part is written, from its declared size, and deflate's worst growth of
// a part this long still stays under 4 GiB.
constexpr qint64 documentPartLimit = 4293656963;

// A4 with the table spanning the text width in equal, fixed columns. A table
// whose columns would be too narrow for its text on portrait pages is laid
// out on landscape pages with a smaller font.
struct DocumentLayout {
    bool landscape = false;
    int pageWidth = 0, pageHeight = 0;  // twips
    int sideMargin = 0, topMargin = 0;
    int cellWidth = 0;                  // twips, every column
    int columns = 0;
    int fontHalfPoints = 0;             // the table's font size
};

DocumentLayout documentLayout(int columns);

QByteArray documentStart(const DocumentLayout &layout, const QString &title, const QStringList &headings);
// A table row: its start, its cells (each opened by tableCellStart()), its end.
void appendTableRowStart(QByteArray &out, bool heading);
QByteArray tableCellStart(const DocumentLayout &layout);
void appendTableCell(QByteArray &out, const QByteArray &cellStart, QStringView text, bool heading);
void appendTableRowEnd(QByteArray &out);
QByteArray documentEnd(const DocumentLayout &layout);
QByteArray documentStyles(const DocumentLayout &layout);

// Appends `text` as the content of one run: line breaks and tabs become the
// document's own, the XML specials are escaped and characters that XML
// cannot carry are dropped.
void appendRunContent(QByteArray &out, QStringView text);
// The same from UTF-8 text: the same bytes as for QString::fromUtf8(utf8).
void appendRunContent(QByteArray &out, QByteArrayView utf8);
// appendTableCell for a cell's UTF-8 text.
void appendTableCell(QByteArray &out, const QByteArrayView &cellStart, QByteArrayView utf8);
// A whole body row of UTF-8 cells, each opened by `cellStart`: the same bytes
// as appendTableRowStart, appendTableCell for each cell and appendTableRowEnd.
void appendTableRow(QByteArray &out, QByteArrayView cellStart, std::span<const QByteArrayView> cells);

} // namespace vellacor::exporting
