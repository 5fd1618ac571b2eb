/*
 * Adds the SQLite database's own files to those a command must keep, then turns any refusal of the
 * output path into a UsageError.
 */
#include "outputfile.h"

#include "options.h"

namespace vellacor::cli {

void checkOutput(const QString &output, const DatabaseSettings &database, const exporting::KeptFiles &inputs)
{
    exporting::KeptFiles kept = inputs;
    if (database.driver == Dialect::Sqlite)
        kept += exporting::sqliteFiles(database.name);
    const QString refusal = exporting::outputRefusal(output, kept);
    if (!refusal.isEmpty())
        throw UsageError{exporting::cannotWriteMessage(output, refusal)};
}

} // namespace vellacor::cli
