#pragma once
// Verification codes of printed documents: 75 random bits written as fifteen
// characters of an alphabet without look-alike letters (no I, L, O or U),
// followed by one check character, shown in four groups of four
// ("K7QM-2XWD-9HFA-R3TC"). The check character catches every mistyped
// character and almost every swap of two neighbours before any look-up.

#include <QString>

namespace vellacor::verification {

inline constexpr int CodeLength = 16;  // stored form: fifteen random characters and the check

// A new code from the system's cryptographic random source, in stored form.
QString newCode();

// The code in four groups of four, as printed.
QString grouped(const QString &storedCode);

enum class CodeCheck { Valid, Malformed, Mistyped };

struct ParsedCode {
    CodeCheck check = CodeCheck::Malformed;
    QString code;  // stored form when Valid
};

// Reads a typed or scanned code: case, blanks and hyphens do not matter, and
// O, I and L are read as 0, 1 and 1.
ParsedCode parse(const QString &typed);

// What staff are told of a code that is not Valid.
QString codeCheckMessage(CodeCheck check);

} // namespace vellacor::verification
