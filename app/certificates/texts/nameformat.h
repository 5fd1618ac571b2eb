#pragma once
// Names as printed on the documents: the capitalisation of a Portuguese
// proper name. Stored names are never changed; this is applied only when a
// name is put on paper or into a composed text.

#include <QString>

namespace vellacor {

// Every word capitalised except the short linking words of Portuguese names.
// A word other than the last stays in lower case when it occurs anywhere in
// "da de do das dos em " (so "a", "e", "m", "o", "s" and "d" stay lower case
// too); the last word is never tested, and a last word "ii" is written "II".
// Finally the letter after the first "'" and the one after the first "(" are
// raised. Blanks and control characters around the text are removed and runs
// of blanks between words count as one.
QString FormatarNome(const QString &name);

} // namespace vellacor
