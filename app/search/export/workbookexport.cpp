// The workbook export, on libxlsxwriter.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"

#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace vellacor::exporting {

namespace {

// libxlsxwriter writes a file by name; it is built in a private folder and
// then handed to the target through a temporary file of the target's folder.
class Workbook {
public:
    explicit Workbook(const QString &fileName) : m_book(workbook_new(QFile::encodeName(fileName).constData()))
    {
        if (!m_book)
            throw ExportError(cannotWriteMessage(fileName, QStringLiteral("a planilha não pôde ser criada.")));
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
    }
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    void heading(int row, int column, const QString &text) { check(writeString(row, column, text, m_bold)); }
    // A string cell: the spreadsheet keeps it as text, as a value typed after an apostrophe.
    void text(int row, int column, const QString &text) { check(writeString(row, column, text, nullptr)); }
    void number(int row, int column, double value) { check(worksheet_write_number(m_sheet, row, column, value, nullptr)); }

    // Writes the file; the reason when it failed.
    QString close()
    {
        const lxw_error result = workbook_close(m_book);
        m_book = nullptr;
        return result == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(result));
    }

private:
    lxw_error writeString(int row, int column, const QString &text, lxw_format *format)
    {
        return worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), format);
    }
    static void check(lxw_error result)
    {
        if (result != LXW_NO_ERROR)
            throw ExportError(QString::fromUtf8(lxw_strerror(result)));
    }

    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
};

void writeValue(Workbook &book, int row, int column, const Dataset &source, int fieldIndex)
{
    const QVariant value = source.value(fieldIndex);
    if (value.isNull())
        return;
    switch (source.field(fieldIndex).type) {
    case FieldType::Integer:
    case FieldType::Float:
        book.number(row, column, value.toDouble());
        break;
    case FieldType::Text:
    case FieldType::Date:
        book.text(row, column, source.displayText(fieldIndex));
        break;
    }
}

void writeRows(Workbook &book, Dataset &source, const ExportColumns &columns, const ExportProgress &progress)
{
    // The grids showing the dataset are not redrawn row by row: they see
    // the first row again once the rows are written.
    const QSignalBlocker quiet(&source);
    progress.maximum(source.rowCount());
    progress.position(0);
    walkExportRows(source, [&](int row) {
        for (int column = 0; column < columns.size(); ++column)
            writeValue(book, row + 1, column, source, columns[column].fieldIndex);
        progress.position(row + 1);
    });
}

QByteArray buildWorkbook(Dataset &source, const ExportColumns &columns, const QString &fileName,
                         const ExportProgress &progress)
{
    QTemporaryDir work;
    if (!work.isValid())
        throw ExportError(cannotWriteMessage(fileName, work.errorString()));
    const QString built = work.filePath(QStringLiteral("export.xlsx"));

    Workbook book(built);
    try {
        for (int column = 0; column < columns.size(); ++column)
            book.heading(0, column, columns[column].displayName);
        writeRows(book, source, columns, progress);
    } catch (const ExportError &e) {
        source.first();  // also after a failure, the dataset is back on its first row
        throw ExportError(cannotWriteMessage(fileName, e.message()));
    }
    source.first();
    if (const QString failure = book.close(); !failure.isEmpty())
        throw ExportError(cannotWriteMessage(fileName, failure));

    QFile file(built);
    if (!file.open(QIODevice::ReadOnly))
        throw ExportError(cannotWriteMessage(fileName, file.errorString()));
    return file.readAll();
}

} // namespace

void writeWorkbook(Dataset &source, const ExportColumns &columns, const QString &fileName,
                   const ExportProgress &progress)
{
    // The target is opened first, so an unwritable name fails before any work.
    const std::unique_ptr<QSaveFile> target = openTarget(fileName);
    writeTarget(*target, buildWorkbook(source, columns, fileName, progress));
    commitTarget(*target);
    progress.position(0);
}

} // namespace vellacor::exporting
