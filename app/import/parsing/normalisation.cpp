/*
 * Cleans up single fields of a results line and turns grade text into a number.
 * TrocaPontoPorVirgula has to run before readGrade, which takes the comma alone as decimal
 * separator. readGrade walks the text once, copying the parts it accepts into a C-style number,
 * and converts that copy at the end.
 */
#include "normalisation.h"

#include <QByteArray>

#include <cmath>
#include <string>

namespace vellacor {

QString RetiraSimbolos(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char('.'));
    result.remove(QLatin1Char('-'));
    result.remove(QLatin1Char(' '));
    return result;
}

QString TrocaPontoPorVirgula(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('.'), QLatin1Char(','));
    return result;
}

namespace {

// ASCII digits only: QChar::isDigit would also take digits of other scripts, which the narrowing
// to char in readGrade would garble.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Advances over a run of ASCII digits; returns how many there were.
qsizetype skipDigits(QStringView text, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos - start;
}

} // namespace

std::optional<double> readGrade(QStringView text)
{
    qsizetype pos = 0;
    const qsizetype end = text.size();
    while (pos < end && text[pos] == QLatin1Char(' '))
        ++pos;

    // The number itself is copied in the C form, "." as separator.
    std::string number;
    // Room for the whole text but its leading blanks; the copy is never longer, as "," and "."
    // take one char each.
    number.reserve(size_t(end - pos));
    const auto copy = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            number.push_back(char(text[i].unicode()));
    };

    // Marks the start before the sign, so the copy takes the sign along: " -7,25e1 " is copied as
    // "-7.25e1" and gives -72.5.
    qsizetype from = pos;
    if (pos < end && (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-')))
        ++pos;
    if (skipDigits(text, pos) == 0)
        return std::nullopt;
    copy(from, pos);

    if (pos < end && text[pos] == QLatin1Char(',')) {
        ++pos;
        from = pos;
        if (skipDigits(text, pos) == 0)
            return std::nullopt;
        number.push_back('.');
        copy(from, pos);
    }

    if (pos < end && (text[pos] == QLatin1Char('e') || text[pos] == QLatin1Char('E'))) {
        from = pos;
        ++pos;
        if (pos < end && (text[pos] == QLatin1Char('+') || text[pos] == QLatin1Char('-')))
            ++pos;
        if (skipDigits(text, pos) == 0)
            return std::nullopt;
        copy(from, pos);
    }

    while (pos < end && text[pos] == QLatin1Char(' '))
        ++pos;
    // Anything left over refuses the whole text, so "7,5,1" or "7 5" is not read as the 7,5 or 7
    // it starts with.
    if (pos != end)
        return std::nullopt;

    // QByteArray::toDouble reads the C form whatever the process locale is.
    bool ok = false;
    const double value = QByteArray(number.data(), qsizetype(number.size())).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace vellacor
