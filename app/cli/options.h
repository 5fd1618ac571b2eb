#pragma once
// What the commands share: the parser with the common options, reading the
// settings, the campus code, the year as the tabs' year box holds it, and
// the search tab's choices.

#include "error.h"
#include "searchstatement.h"
#include "settings.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <memory>

namespace vellacor {
class Dataset;
class Desk;
} // namespace vellacor

namespace vellacor::cli {

// A bad argument, with the message for the user.
class UsageError : public Error {
public:
    using Error::Error;
};

// Gives `parser` the positional `command`, --help, --config and the
// description (which ends with the exit codes).
void addCommonOptions(QCommandLineParser &parser, const QString &command, const QString &description);
// Parses; false when --help was asked (the help has been written). Throws UsageError.
bool parse(QCommandLineParser &parser, const QStringList &arguments, QTextStream &out);

Settings settingsOf(const QCommandLineParser &parser);

// The desk of the campus on the database of the settings; throws UsageError
// when no campus has the code.
std::unique_ptr<Desk> openDesk(const DatabaseSettings &database, int campus);

// --campus as a campus code; throws UsageError.
int campusOf(const QCommandLineParser &parser, bool required);
// --year as the year boxes hold it: up to four digits, blank places after
// them ("2012", "12  "); four blanks when not given.
QString yearBoxOf(const QCommandLineParser &parser);

// The search tab's options: --campus, --year, --registry, --order and
// --name; the help of --campus and --year says what leaving them out does.
void addSearchOptions(QCommandLineParser &parser,
                      const QString &campusHelp = QStringLiteral("CODUNIDADE do campus (padrão: todas as unidades)"),
                      const QString &yearHelp = QStringLiteral("ano (padrão: todos)"));
search::SearchChoice searchChoiceOf(const QCommandLineParser &parser);
// The search tab's search, opened on `result`.
void openSearch(Dataset &result, const search::SearchChoice &choice);
// The campus's caption on the listing, as the search tab's campus list names it.
QString campusCaption(const QString &connectionName, int campus);

// A message written for a box, as lines of a terminal: the boxes' own line
// breaks (a carriage return, with or without a line feed) become plain ones.
QString asLines(const QString &boxText);

// The option value among the given names; throws UsageError.
int choiceOf(const QCommandLineParser &parser, const QString &option, const QStringList &names, int fallback);

} // namespace vellacor::cli
