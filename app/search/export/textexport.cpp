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

} // namespace

void writeDelimitedText(Dataset &source, const ExportColumns &columns, const QString &fileName,
                        const QString &separator, const ExportProgress &progress)
{
    TargetFile file(fileName);

    progress.maximum(source.rowCount());
    file.write(line(exportHeadings(columns), separator));
    walkExportRows(source, [&](int row) {
        file.write(line(exportTexts(source, columns), separator));
        progress.position(row + 1);
    });
    file.commit();
}

} // namespace vellacor::exporting
