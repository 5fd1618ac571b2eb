/*
 * Maps each format to its extension and its writer, and words the closing notice. The look-up by
 * extension walks the `formats` array through suffix(), so a new format needs its case in both
 * switches and its place in that array.
 */
#include "exportwriters.h"

#include "textforms.h"

namespace vellacor::exporting {

QString suffix(Format format)
{
    switch (format) {
    case Format::Workbook: return QStringLiteral("xlsx");
    case Format::Text: return QStringLiteral("csv");
    case Format::Document: return QStringLiteral("docx");
    }
    return {};
}

// The name comes without a dot: "CSV" gives Text, ".csv" gives nothing.
std::optional<Format> formatOfSuffix(const QString &name)
{
    for (const Format format : formats)
        if (name.compare(suffix(format), Qt::CaseInsensitive) == 0)
            return format;
    return std::nullopt;
}

QStringList suffixes()
{
    QStringList names;
    for (const Format format : formats)
        names << suffix(format);
    return names;
}

qint64 writeExport(Format format, ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                   const ExportOptions &options)
{
    switch (format) {
    case Format::Workbook: return writeWorkbook(rows, columns, fileName, options.sheetName, options.progress);
    case Format::Text: return writeDelimitedText(rows, columns, fileName, options.separator, options.progress);
    case Format::Document: return writeDocument(rows, columns, fileName, options.title, options.progress);
    }
    return 0;
}

QString createdMessage(const QString &fileName, qint64 rows)
{
    // Zero rows take the plural: "0 LINHAS EXPORTADAS."
    const QString count = rows == 1 ? QStringLiteral("1 LINHA EXPORTADA.")
                                    : QStringLiteral("%1 LINHAS EXPORTADAS.").arg(text::locale().toString(rows));
    // Both places are filled in one call, so a "%2" inside the file name stays as it is.
    return QStringLiteral("O ARQUIVO: %1 FOI CRIADO COM SUCESSO.\n%2").arg(fileName, count);
}

} // namespace vellacor::exporting
