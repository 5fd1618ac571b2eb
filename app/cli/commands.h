#pragma once
// The commands of vellacor-cli: import, print and export. Each takes its
// arguments (the command's name first), writes its report to `out`, its
// messages to `err`, and returns the exit code.

#include <QStringList>
#include <QTextStream>

namespace vellacor::cli {

class CommandPrompter;

enum ExitCode {
    Success = 0,       // everything done (import: every line saved or kept)
    SomeRejected = 1,  // import: some lines rejected; print: nothing to print
    Stopped = 2,       // stopped by an error: arguments, settings, database, file
};

// Runs the command named by the first argument; without one, or with an
// unknown one, writes the usage and returns Stopped.
int runCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

// `prompts` is the installed prompter, writing to `err`.
int importCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, CommandPrompter &prompts);
int printCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, CommandPrompter &prompts);
int exportCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, CommandPrompter &prompts);
int historyCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, CommandPrompter &prompts);
int titularCommand(const QStringList &arguments, QTextStream &out, QTextStream &err, CommandPrompter &prompts);

} // namespace vellacor::cli
