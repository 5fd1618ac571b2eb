#pragma once
// The commands of vellacor-cli: import, print and export. Each takes its
// arguments (the command's name first), writes its report to `out`, its
// messages to `err`, and returns the exit code.

#include <QStringList>
#include <QTextStream>

namespace vellacor::cli {

enum ExitCode {
    Success = 0,       // everything done (import: every line saved or kept)
    SomeRejected = 1,  // done with rejected lines (import), or nothing to print (print)
    Stopped = 2,       // stopped by an error: arguments, settings, database, file, failed save,
                       // print register, or --overwrite stop meeting a candidate that exists
};

// The exit codes as the usage and every command's help state them.
QString exitCodesText();

// Runs the command named by the first argument; without one, or with an
// unknown one, writes the usage and returns Stopped.
int runCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

int importCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
int printCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
int exportCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
int historyCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);
int titularCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace vellacor::cli
