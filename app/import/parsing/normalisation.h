#pragma once
// Normalisation of results-file fields before they are checked and stored.

#include <QString>
#include <QStringView>
#include <optional>

namespace vellacor {

// The CPF without its punctuation: every ".", then every "-", then every blank
// removed; anything else ("/" included) is kept.
QString RetiraSimbolos(const QString &text);

// Every "." replaced by ",", so a grade may use either decimal separator.
QString TrocaPontoPorVirgula(const QString &text);

// Reads a grade written with the decimal comma (after TrocaPontoPorVirgula):
//   blanks* [+|-] digit+ [, digit+] [(E|e) [+|-] digit+] blanks*
// Blanks are the space character only. Digits are required on both sides of
// the comma, so ",5" and "5," are refused, as are thousands separators and
// blanks between digits. A value out of the range of a double, too large or
// too small (such as "1e999" or "1e-999"), is refused too: it cannot be
// stored as the grade it says. Returns no value when the text
// does not read as a grade.
std::optional<double> readGrade(QStringView text);

inline bool isGrade(QStringView text) { return readGrade(text).has_value(); }

} // namespace vellacor
