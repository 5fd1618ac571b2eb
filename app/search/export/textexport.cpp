// The delimited text export.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"

#include <array>

namespace vellacor::exporting {

namespace {

// Characters of the code page's 0x80-0x9F range, by byte; 0 where the code
// page leaves the byte undefined.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < int(windows1252High.size()); ++i) {
        if (windows1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';  // not representable, as the system's own conversion writes it
}

// Windows-1252, the code page of the desks' spreadsheets and editors.
QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;  // one character outside the code page, one '?'
        out += windows1252Byte(c.unicode());
    }
    return out;
}

QByteArray line(const QStringList &values, const QString &separator)
{
    return toWindows1252(values.join(separator)) + "\r\n";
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
