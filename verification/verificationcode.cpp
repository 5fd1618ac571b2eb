/*
 * Makes codes of random base-32 characters closed by a check character, and brings typed text back
 * to that stored form, telling a wrong check from text that is no code.
 */
#include "verificationcode.h"

#include <sodium.h>
#include <stdexcept>

namespace vellacor::verification {
namespace {

constexpr char Alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int Base = 32;

int valueOf(QChar c)
{
    switch (c.unicode()) {
    case 'O': return 0;
    case 'I':
    case 'L': return 1;
    default: break;
    }
    for (int i = 0; i < Base; ++i)
        if (c == QLatin1Char(Alphabet[i]))
            return i;
    return -1;
}

// Luhn's algorithm over base 32: the weighted sum of the characters from the
// right, each doubled value folded to one digit of the base.
int luhnSum(const QString &code, bool withCheck)
{
    int sum = 0;
    // The check character, when present, is last and not doubled; without it the doubling starts
    // at the body's last character, so both ways weigh the body alike.
    bool doubled = !withCheck;
    for (qsizetype i = code.size() - 1; i >= 0; --i) {
        int v = valueOf(code[i]) * (doubled ? 2 : 1);
        // K is 19: doubled 38, folded 1 + 6 = 7.
        sum += v / Base + v % Base;
        doubled = !doubled;
    }
    return sum % Base;
}

QChar checkCharacter(const QString &body)
{
    // Sum 30 gives 2; the outer remainder turns 32 into 0 for sum 0.
    return QLatin1Char(Alphabet[(Base - luhnSum(body, false)) % Base]);
}

} // namespace

QString newCode()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    QString body;
    for (int i = 0; i < CodeLength - 1; ++i)
        body += QLatin1Char(Alphabet[randombytes_uniform(Base)]);
    return body + checkCharacter(body);
}

QString grouped(const QString &storedCode)
{
    QString out;
    for (qsizetype i = 0; i < storedCode.size(); i += 4) {
        if (!out.isEmpty())
            out += '-';
        out += storedCode.mid(i, 4);
    }
    return out;
}

ParsedCode parse(const QString &typed)
{
    if (typed.size() > 64)
        return {};
    QString code;
    for (QChar c : typed) {
        if (c == '-' || c.isSpace())
            continue;
        const int v = valueOf(c.toUpper());
        if (v < 0)
            return {};
        code += QLatin1Char(Alphabet[v]);
    }
    // Counted after dashes and blanks are dropped.
    if (code.size() != CodeLength)
        return {};
    if (luhnSum(code, true) != 0)
        return {CodeCheck::Mistyped, {}};
    return {CodeCheck::Valid, code};
}

QString codeCheckMessage(CodeCheck check)
{
    return check == CodeCheck::Mistyped
               ? QStringLiteral("O código de verificação foi digitado errado (caractere de controle não confere).")
               : QStringLiteral("O código de verificação é inválido.");
}

} // namespace vellacor::verification
