#pragma once
// What the verification service answers: the pt-BR pages and the JSON for
// other systems. Every value from the database is escaped; nothing but the
// document's public facts is shown (no CPF, document number or birth date).

#include "printregister.h"

#include <QByteArray>
#include <optional>

namespace vellacor::verification {

struct LookupOutcome {
    enum Kind { Form, Valid, Cancelled, NotFound, Mistyped, Limited };
    Kind kind = Form;
    std::optional<PrintRecord> record;  // Valid and Cancelled
    QString code;                       // the code looked up, stored form (Valid, Cancelled, NotFound)
    int retryAfterSeconds = 0;          // Limited
};

QByteArray htmlPage(const LookupOutcome &outcome);
QByteArray jsonAnswer(const LookupOutcome &outcome);
QByteArray styleSheet();

// The HTTP status of an outcome (the pages answer 200 but for a refused look-up).
int httpStatus(const LookupOutcome &outcome);

} // namespace vellacor::verification
