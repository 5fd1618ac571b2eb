#pragma once
// A database as it was before the history: its view, table, triggers and
// functions removed (the benchmark's "history off", the upgrade's start).

#include "connection.h"
#include "history.h"
#include "testdb.h"

namespace vellacor::testing {

inline void removeHistory(const DatabaseSettings &settings)
{
    Connection c(settings, "test-setup");
    for (const QString &sql : history::dropStatements(c.database(), c.dialect()))
        exec(c.name(), sql);
    exec(c.name(), "DROP TABLE " + history::HistoryTable);
    for (const QString &table : history::recordedTables()) {
        const QStringList drops = c.dialect() == Dialect::Sqlite
                                      ? QStringList{"DROP TRIGGER " + table + "_HIST_I", "DROP TRIGGER " + table + "_HIST_U",
                                                    "DROP TRIGGER " + table + "_HIST_D"}
                                      : QStringList{"DROP TRIGGER " + table.toLower() + "_historico ON " + table,
                                                    "DROP TRIGGER " + table.toLower() + "_historico_inclusao ON " + table};
        for (const QString &sql : drops)
            exec(c.name(), sql);
    }
    for (const QString &sql : history::dropAfterTablesStatements(c.database(), c.dialect()))
        exec(c.name(), sql);
}

} // namespace vellacor::testing
