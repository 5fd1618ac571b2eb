#include "exportwriters.h"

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

void writeExport(Format format, Dataset &source, const ExportColumns &columns, const QString &fileName,
                 const ExportOptions &options)
{
    switch (format) {
    case Format::Workbook: writeWorkbook(source, columns, fileName, options.sheetName, options.progress); break;
    case Format::Text: writeDelimitedText(source, columns, fileName, options.separator, options.progress); break;
    case Format::Document: writeDocument(source, columns, fileName, options.title); break;
    }
}

} // namespace vellacor::exporting
