#pragma once
// A read that fails after its rows began to arrive: the numbers 1 to `last`,
// of which the engine fails to compute the last (an integer overflow on
// SQLite, a division by zero on PostgreSQL).

#include "settings.h"

#include <QString>

namespace vellacor::testing {

inline QString failingOnRow(Dialect engine, int last)
{
    const QString fails = engine == Dialect::Sqlite ? QStringLiteral("abs(-9223372036854775807 - (I = %1))")
                                                           : QStringLiteral("1 / (%1 - I)");
    return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                          "SELECT I, %2 AS X FROM N")
        .arg(last)
        .arg(fails.arg(last));
}

} // namespace vellacor::testing
