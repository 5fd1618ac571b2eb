// The delimited text export.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "windows1252.h"

#include <algorithm>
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
    std::vector<QByteArrayView> values(size_t(columns.size()));
    // A text a spreadsheet would take for a formula keeps the apostrophe that makes it text.
    const auto asFormula = [&](qsizetype c) { return textField[size_t(c)] && readAsFormula(values[size_t(c)]); };
    qint64 written = 0;
    while (rows.next()) {
        throwIfStopped(fileName);
        qsizetype room = 2 + columns.size() * (between.size() + 1);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            values[size_t(c)] = rows.utf8(columns[c].fieldIndex);
            room += values[size_t(c)].size();
        }
        // The row is written into one stretch reserved for it; a text that is
        // not plain valid UTF-8 sends the row the slower way, value by value.
        line.resize(room);
        char *to = line.data();
        for (qsizetype c = 0; c < columns.size() && to; ++c) {
            if (c > 0)
                to = std::copy(between.cbegin(), between.cend(), to);
            if (asFormula(c))
                *to++ = '\'';
            to = putWindows1252(to, values[size_t(c)]);
        }
        if (to) {
            *to++ = '\r';
            *to++ = '\n';
            line.resize(to - line.constData());
        } else {
            line.resize(0);
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (c > 0)
                    line += between;
                if (asFormula(c))
                    line += '\'';
                appendWindows1252(line, values[size_t(c)]);
            }
            line += "\r\n";
        }
        file.write(line);
        progress.position(++written);
    }
    file.commit();
    return written;
}

} // namespace vellacor::exporting
