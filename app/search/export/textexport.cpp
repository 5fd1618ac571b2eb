// The delimited text export.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"
#include "windows1252.h"

namespace vellacor::exporting {

namespace {

QByteArray line(const QStringList &values, const QString &separator)
{
    return encodeWindows1252(values.join(separator)) + "\r\n";  // the desks' spreadsheets and editors read it
}

// The row's values; a text a spreadsheet would take for a formula gets the
// apostrophe that makes it keep the text as it is.
QStringList rowTexts(const Dataset &source, const ExportColumns &columns)
{
    QStringList values;
    for (const ExportColumn &c : columns) {
        const QString text = source.displayText(c.fieldIndex);
        values << (source.field(c.fieldIndex).type == FieldType::Text && readAsFormula(text) ? u'\'' + text : text);
    }
    return values;
}

} // namespace

bool readAsFormula(QStringView text)
{
    return !text.isEmpty() && QStringView(u"=+-@").contains(text.front());
}

qint64 writeDelimitedText(Dataset &source, const ExportColumns &columns, const QString &fileName,
                          const QString &separator, const ExportProgress &progress)
{
    TargetFile file(fileName, databaseFilesOf(source.connectionName()));

    progress.maximum(source.rowCount());
    file.write(line(exportHeadings(columns), separator));
    walkExportRows(source, [&](int row) {
        throwIfStopped(fileName);
        file.write(line(rowTexts(source, columns), separator));
        progress.position(row + 1);
    });
    file.commit();
    return source.rowCount();
}

} // namespace vellacor::exporting
