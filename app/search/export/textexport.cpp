// The delimited text export.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "windows1252.h"

#include <vector>

namespace vellacor::exporting {

bool readAsFormula(QByteArrayView utf8)
{
    return !utf8.isEmpty() && QByteArrayView("=+-@").contains(utf8.front());
}

qint64 writeDelimitedText(ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                          const QString &separator, const ExportProgress &progress)
{
    TargetFile file(fileName, databaseFilesOf(rows.connectionName()));

    // The desks' spreadsheets and editors read Windows-1252 with CR LF.
    const QByteArray between = encodeWindows1252(separator);
    QByteArray line = encodeWindows1252(exportHeadings(columns).join(separator)) + "\r\n";
    file.write(line);
    std::vector<bool> textField;
    for (const ExportColumn &c : columns)
        textField.push_back(rows.field(c.fieldIndex).type == FieldType::Text);
    qint64 written = 0;
    while (rows.next()) {
        throwIfStopped(fileName);
        line.resize(0);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (c > 0)
                line += between;
            const QByteArrayView value = rows.utf8(columns[c].fieldIndex);
            // A text a spreadsheet would take for a formula keeps the apostrophe that makes it text.
            if (textField[size_t(c)] && readAsFormula(value))
                line += '\'';
            appendWindows1252(line, value);
        }
        line += "\r\n";
        file.write(line);
        progress.position(++written);
    }
    file.commit();
    return written;
}

} // namespace vellacor::exporting
