#include "nameformat.h"

#include <QStringList>

namespace vellacor {
namespace {

bool isBlankOrControl(QChar c) { return c.unicode() <= 32; }

QString trimmedBlanksAndControls(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlankOrControl(text[end - 1]))
        --end;
    qsizetype begin = 0;
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    return text.mid(begin, end - begin);
}

// Cuts at the blank only; whatever follows a cut up to the next word (blanks
// and control characters) is skipped, so no word is empty. A tab inside the
// text stays part of its word.
QStringList words(const QString &text)
{
    QStringList out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '), pos);
        if (blank < 0) {
            out << text.mid(pos);
            break;
        }
        out << text.mid(pos, blank - pos);
        pos = blank + 1;
        while (pos < text.size() && isBlankOrControl(text[pos]))
            ++pos;
    }
    return out;
}

QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

void raiseAfterFirst(QString &text, QChar mark)
{
    const qsizetype at = text.indexOf(mark);
    if (at >= 0 && at + 1 < text.size())
        text[at + 1] = text[at + 1].toUpper();
}

} // namespace

QString FormatarNome(const QString &name)
{
    // The linking words are recognised as any run of characters of this text,
    // not only as its blank-separated words.
    static const QString linkingWords = QStringLiteral("da de do das dos em ");

    const QStringList parts = words(trimmedBlanksAndControls(name).toLower());
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &word = parts[i];
        if (i + 1 < parts.size()) {
            result += linkingWords.contains(word) ? word : capitalised(word);
            result += QLatin1Char(' ');
        } else {
            result += word == QLatin1String("ii") ? QStringLiteral("II") : capitalised(word);
        }
    }
    raiseAfterFirst(result, QLatin1Char('\''));
    raiseAfterFirst(result, QLatin1Char('('));
    return result;
}

} // namespace vellacor
