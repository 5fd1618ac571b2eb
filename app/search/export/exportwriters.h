#pragma once
// The three export formats, written without any window: a delimited text
// file, a workbook and a word-processor document. Every writer reads its
// rows once, from the first to the last, and writes each as it arrives
// (ExportRows: the search read again from the engine, nothing held), so
// memory stays flat however many rows there are. It puts its file under a
// temporary name and gives it the final name only when it is complete, so a
// failure (of the file, or a read cut short) never leaves a half-written
// export behind nor harms a file that was already there. Failures throw
// ExportError, or DbError for the read.

#include "error.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vellacor {

namespace exporting {

class ExportRows;

// One column to write: the heading and the field's position in the rows.
struct ExportColumn {
    QString displayName;
    int fieldIndex = -1;
    bool operator==(const ExportColumn &) const = default;
};
using ExportColumns = QList<ExportColumn>;

// Row progress of a writer: the rows written so far, after each row.
struct ExportProgress {
    std::function<void(qint64)> setValue;

    void position(qint64 rows) const { if (setValue) setValue(rows); }
};

// A failed export, with the message shown to the user.
class ExportError : public Error {
public:
    using Error::Error;
};

// An export stopped by a signal (Ctrl-C): nothing was written under the
// target's name.
class ExportInterrupted : public ExportError {
public:
    using ExportError::ExportError;
};

// Text file: a header line of display names, then one line per row, the
// values' display texts joined by `separator` exactly as given (no quoting),
// every line ended by CR LF, in Windows-1252 without a byte-order mark. A
// text value a spreadsheet would read as a formula is written after an
// apostrophe, so the spreadsheet shows it as text.
qint64 writeDelimitedText(ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                          const QString &separator, const ExportProgress &progress = {});

// Workbook (.xlsx): one sheet named `sheetName` (made a name the
// spreadsheet accepts), a bold header row of display names kept in sight,
// then one row per row read, each column wide enough for its heading and
// values. Text fields are kept as text cells (leading zeros kept, nothing
// taken for a formula), numeric fields become numbers, dates are dates
// shown dd/mm/yyyy.
qint64 writeWorkbook(ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                     const QString &sheetName, const ExportProgress &progress = {});

// The width, in the spreadsheet's units (a digit's width), of a workbook
// column that shows `text` whole (a heading is bold, so wider).
double workbookColumnWidth(QStringView text, bool heading);
double workbookColumnWidth(QByteArrayView utf8, bool heading);

// Document (.docx): the title paragraph, an empty paragraph, and a table
// with a bold header row and one row per row read.
qint64 writeDocument(ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                     const QString &title, const ExportProgress &progress = {});

// Whether a spreadsheet takes a cell typed as `text` for a formula (it
// starts with =, +, - or @).
bool readAsFormula(QByteArrayView utf8);

// The notice shown when an export has been written: the file and the
// number of rows in it.
QString createdMessage(const QString &fileName, qint64 rows);

// The three formats, in the order the export window offers them.
enum class Format { Workbook, Text, Document };
inline constexpr Format formats[] = {Format::Workbook, Format::Text, Format::Document};

// The file name extension of a format, without the dot: "xlsx", "csv", "docx".
QString suffix(Format format);
// The format of a file name's extension (letter case aside), if it names one.
std::optional<Format> formatOfSuffix(const QString &suffix);
// Every format's extension, in the order of `formats`.
QStringList suffixes();

// What the writers take beyond the rows and columns.
struct ExportOptions {
    QString separator = QStringLiteral(";");  // the text file's
    QString title;                            // the document's first paragraph
    QString sheetName;                        // the workbook's sheet
    ExportProgress progress;
};

// The writer of the format. Every writer returns the number of rows it wrote.
qint64 writeExport(Format format, ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                   const ExportOptions &options);

} // namespace exporting
} // namespace vellacor
