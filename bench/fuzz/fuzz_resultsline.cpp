// libFuzzer target over the reading of the results file: any bytes go
// through the line reader, both layouts' splitting, the line check, the
// column values and the grade reader. Beyond crashes and sanitizer reports
// it stops on a broken invariant of the split.

#include "normalisation.h"
#include "resultsfile.h"
#include "resultsline.h"
#include "windows1252.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace vellacor;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr qsizetype registrationWidth = 20;  // the width of the desk's NUM_INSCRICAO

void checkLine(const QString &text, ResultsLayout layout)
{
    const ResultsLine line = splitResultsLine(text, layout);
    require(line.fields.size() == fieldCount(layout));
    if (isAcceptable(line, registrationWidth)) {
        require(line.registrationNumber() && *line.registrationNumber() != missingMarker());
        require(line.name() && *line.name() != missingMarker());
        for (int area = 1; area <= 5; ++area)
            require(line.grade(area).has_value());
    }
    const auto values = certificateColumnValues(line, QStringLiteral("2012"));
    require(values.size() == 27);
    for (const ColumnValue &cv : values)
        if (cv.column == QLatin1String("ORGAOEMISSOR"))
            require(cv.value.toString().contains(QLatin1Char('/')));  // always both parts joined
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ResultsFileReader reader(buffer);
    int guard = 0;
    while (!reader.atEnd()) {
        const QString text = reader.readLine();
        require(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')));
        checkLine(text, ResultsLayout::Long);
        checkLine(text, ResultsLayout::Short);
        readGrade(TrocaPontoPorVirgula(text));
        require(++guard <= int(size) + 1);  // every line consumes at least one byte
    }
    require(decodeWindows1252(bytes) == decodeWindows1252ByTable(bytes));
    return 0;
}
