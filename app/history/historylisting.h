#pragma once
// The history as text (one block per written row, a line per changed value,
// values as the desk shows them) or as CSV (a row per changed value, values
// as stored), for vellacor-cli history.

#include "history.h"

#include <QTextStream>

namespace vellacor::historylisting {

enum class Format { Text, Csv };

// Writes the changes that match, newest first; returns how many values were
// written. Throws DbError.
qint64 write(const QString &connectionName, const history::Filter &filter, Format format, QTextStream &out);

// One CSV line (";" between fields, quoted where a field needs it), no line end.
QString csvLine(const QStringList &fields);

} // namespace vellacor::historylisting
