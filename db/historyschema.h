#pragma once
// What the history's session set-up needs from its schema.

#include <QStringList>

namespace vellacor::history::detail {

// The TEMP triggers through which a program's SQLite session records its
// writes, with its context and sealed at once, on those of the recorded
// tables that the database has.
QStringList sqliteSessionTriggers(const QStringList &presentTables);

} // namespace vellacor::history::detail
