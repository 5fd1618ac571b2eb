#pragma once
// The one check every command's output file passes before anything is
// read or written: it may not be the database the command works on (an
// SQLite file or a journal beside it), a file the command reads, a folder,
// or an existing file its user may not write.

#include "exportfile.h"
#include "settings.h"

#include <QString>

namespace vellacor::cli {

// Throws UsageError, naming `output` and why, when it may not be written.
void checkOutput(const QString &output, const DatabaseSettings &database, const exporting::KeptFiles &inputs = {});

} // namespace vellacor::cli
