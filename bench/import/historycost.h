#pragma once
// bench_import's figures of the history: the import with it against the
// same import without it, and its size per line.

#include <QStringList>

class QTemporaryDir;

namespace vellacor::bench {

// The import process of a pair: --history-child ENGINE DATABASE FILE.
int historyChild(const QStringList &args);
// `rounds` pairs of import processes over `path`, with and without the history.
void benchHistory(const QString &engine, const QTemporaryDir &dir, const QString &path, int lines, int rounds);
// The history's bytes per line after importing `path` and after importing `changed` over it.
void benchHistorySize(const QString &engine, const QTemporaryDir &dir, const QString &path, const QString &changed,
                      int lines);

} // namespace vellacor::bench
