#pragma once
// The three export formats, written from a dataset without any window: a
// delimited text file, a workbook and a word-processor document. Every writer
// puts its file under a temporary name and gives it the final name only when
// it is complete, so a failure never leaves a half-written export behind nor
// harms a file that was already there. Failures throw ExportError.

#include "error.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vellacor {

class Dataset;

namespace exporting {

// One column to write: the heading and the field's position in the dataset.
struct ExportColumn {
    QString displayName;
    int fieldIndex = -1;
    bool operator==(const ExportColumn &) const = default;
};
using ExportColumns = QList<ExportColumn>;

// Row progress of a writer: the maximum once, then the position.
struct ExportProgress {
    std::function<void(int)> setMaximum;
    std::function<void(int)> setValue;

    void maximum(int value) const { if (setMaximum) setMaximum(value); }
    void position(int value) const { if (setValue) setValue(value); }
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
// apostrophe, so the spreadsheet shows it as text. Walks the dataset from
// its first row and leaves it on its last.
qint64 writeDelimitedText(Dataset &source, const ExportColumns &columns, const QString &fileName,
                        const QString &separator, const ExportProgress &progress = {});

// Workbook (.xlsx): one sheet named `sheetName` (made a name the
// spreadsheet accepts), a bold header row of display names kept in sight,
// then one row per dataset row, each column wide enough for its heading and
// values. Text fields are kept as text cells (leading zeros kept), numeric
// fields become numbers, dates are dates shown dd/mm/yyyy. The dataset's
// signals are held while it walks the rows, and it is left on its first row.
qint64 writeWorkbook(Dataset &source, const ExportColumns &columns, const QString &fileName,
                     const QString &sheetName, const ExportProgress &progress = {});

// The width, in the spreadsheet's units (a digit's width), of a workbook
// column that shows `text` whole (a heading is bold, so wider).
double workbookColumnWidth(QStringView text, bool heading);
double workbookColumnWidth(QByteArrayView utf8, bool heading);

// Document (.docx): the title paragraph, an empty paragraph, and a table
// with a bold header row and one row per dataset row. Walks the dataset from
// its first row and leaves it on its last.
qint64 writeDocument(Dataset &source, const ExportColumns &columns, const QString &fileName,
                     const QString &title, const ExportProgress &progress = {});

// Whether a spreadsheet takes a cell typed as `text` for a formula (it
// starts with =, +, - or @).
bool readAsFormula(QStringView text);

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
qint64 writeExport(Format format, Dataset &source, const ExportColumns &columns, const QString &fileName,
                 const ExportOptions &options);

} // namespace exporting
} // namespace vellacor
