#pragma once
// What the verification service answers: the pt-BR pages and the JSON for
// other systems. Every value from the database is escaped; nothing but the
// document's public facts is shown (no CPF, document number or birth date).

#include <QByteArray>
#include <QString>
#include <optional>

namespace vellacor::verification {

// The public facts of one print, as the register holds them; the moments
// as the database server's wall-clock time, "yyyy-MM-ddTHH:mm:ss".
struct FoundPrint {
    QString code;  // stored form
    QString document;
    QString printedName;
    QString year;
    QString campusName;
    QString issueDate;
    QString copy;
    QString printedAt;
    QString cancelledAt;  // empty while the print is valid

    bool cancelled() const { return !cancelledAt.isEmpty(); }
};

struct LookupOutcome {
    enum Kind { Form, Valid, Cancelled, NotFound, Mistyped, Limited, Unavailable };
    Kind kind = Form;
    std::optional<FoundPrint> record;  // Valid and Cancelled
    QString code;                      // the code looked up, stored form (Valid, Cancelled, NotFound)
    int retryAfterSeconds = 0;         // Limited and Unavailable
};

QByteArray htmlPage(const LookupOutcome &outcome);
QByteArray jsonAnswer(const LookupOutcome &outcome);
QByteArray styleSheet();
// A page of its own for an answer that is no look-up (a wrong address or
// method, a request that cannot be read).
QByteArray notice(const QString &heading, const QString &text);

// The HTTP status of an outcome (200 but for a refused or failed look-up).
int httpStatus(const LookupOutcome &outcome);
// The outcome's name in the log and in the JSON's "situacao".
const char *outcomeName(LookupOutcome::Kind kind);

} // namespace vellacor::verification
