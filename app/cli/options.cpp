/*
 * Turns the command line into the values the commands work with: settings, a desk, a campus code,
 * a year and the search choices. A command first registers its options, through addCommonOptions
 * and, for a search, addSearchOptions, then calls parse, and only then reads values with the other
 * functions. Values that do not fit leave as UsageError, so callers need no error codes of their
 * own. openSearch then takes the finished choice to an opened result.
 */
#include "options.h"

#include "commands.h"
#include "dataset.h"
#include "desk.h"
#include "searchindex.h"
#include "searchlists.h"

#include <QRegularExpression>

namespace vellacor::cli {

namespace {

// searchChoiceOf casts the position in this list to search::Registry, so the names must stay in
// the order of its values; the same goes for orderNames and search::Ordering.
const QStringList registryNames{QStringLiteral("all"), QStringLiteral("registered"), QStringLiteral("not-registered")};
const QStringList orderNames{QStringLiteral("name"), QStringLiteral("cpf"), QStringLiteral("registry-date"),
                             QStringLiteral("registration"), QStringLiteral("book-and-sheet")};

} // namespace

void addCommonOptions(QCommandLineParser &parser, const QString &command, const QString &description)
{
    parser.setApplicationDescription(description + QStringLiteral("\n\n") + exitCodesText());
    // Declared only so that the help shows the command in its usage line; parse() removes the name
    // before the parser reads the arguments.
    parser.addPositionalArgument(command, QString(), command);
    parser.addHelpOption();
    parser.addOption({QStringLiteral("config"),
                      QStringLiteral("arquivo de configuração (senão VELLACOR_CONFIG ou vellacor.ini ao lado do programa)"),
                      QStringLiteral("ARQUIVO")});
}

bool parse(QCommandLineParser &parser, const QStringList &arguments, QTextStream &out)
{
    // The parser reads its first argument as the program's name.
    if (!parser.parse(QStringList{QStringLiteral("vellacor-cli")} + arguments.mid(1)))
        throw UsageError{parser.errorText()};
    // Looked at only after a successful parse, so --help beside an unknown option still ends in a
    // UsageError.
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return false;
    }
    return true;
}

Settings settingsOf(const QCommandLineParser &parser)
{
    const QString config = parser.value(QStringLiteral("config"));
    return config.isEmpty() ? Settings::loadDefault() : Settings::load(config);
}

std::unique_ptr<Desk> openDesk(const DatabaseSettings &database, int campus)
{
    // The campus can be checked only once the desk has opened it: an empty campus dataset means an
    // unknown code, and the throw releases the desk again.
    auto desk = std::make_unique<Desk>(database, QStringLiteral("cli"), campus);
    if (desk->campus()->isEmpty())
        throw UsageError{QStringLiteral("Nenhum campus tem o código %1.").arg(campus)};
    return desk;
}

int campusOf(const QCommandLineParser &parser, bool required)
{
    const QString text = parser.value(QStringLiteral("campus"));
    // An empty value counts as not given.
    if (text.isEmpty()) {
        if (required)
            throw UsageError{QStringLiteral("Informe o campus (--campus CODUNIDADE).")};
        return search::allCampuses;
    }
    bool ok = false;
    const int code = text.toInt(&ok);
    if (!ok || code < 0)
        throw UsageError{QStringLiteral("Campus inválido: %1").arg(text)};
    return code;
}

QString yearBoxOf(const QCommandLineParser &parser)
{
    const QString year = parser.value(QStringLiteral("year"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{0,4}$"));
    if (!digits.match(year).hasMatch())
        throw UsageError{QStringLiteral("Ano inválido: %1 (até quatro algarismos)").arg(year)};
    // "12" becomes "12  ", and a year not given becomes four blanks, so callers must trim before
    // testing for a full year.
    return year.leftJustified(4, u' ');
}

void addSearchOptions(QCommandLineParser &parser, const QString &campusHelp, const QString &yearHelp)
{
    parser.addOption({QStringLiteral("campus"), campusHelp, QStringLiteral("CODUNIDADE")});
    parser.addOption({QStringLiteral("year"), yearHelp, QStringLiteral("ANO")});
    parser.addOption({QStringLiteral("registry"), QStringLiteral("registro: %1 (padrão: all)").arg(registryNames.join(" | ")),
                      QStringLiteral("REGISTRO")});
    parser.addOption({QStringLiteral("order"), QStringLiteral("ordem: %1 (padrão: name)").arg(orderNames.join(" | ")),
                      QStringLiteral("ORDEM")});
    parser.addOption({QStringLiteral("name"),
                      QStringLiteral("parte do nome do candidato, sem distinguir acentos nem maiúsculas (\"jose\" acha JOSÉ)"),
                      QStringLiteral("NOME")});
}

search::SearchChoice searchChoiceOf(const QCommandLineParser &parser)
{
    search::SearchChoice choice;
    choice.campus = campusOf(parser, false);
    // When not given, the year keeps the initial value of SearchChoice.
    if (parser.isSet(QStringLiteral("year")))
        choice.year = parser.value(QStringLiteral("year"));
    choice.registry = search::Registry(choiceOf(parser, QStringLiteral("registry"), registryNames, 0));
    choice.ordering = search::Ordering(choiceOf(parser, QStringLiteral("order"), orderNames, 0));
    choice.name = parser.value(QStringLiteral("name")).trimmed();
    return choice;
}

void openSearch(Dataset &result, const search::SearchChoice &choice)
{
    // Only a search by name pays for bringing the index up to date, and it must happen before the
    // query is opened, or the newest names could be missed.
    if (!choice.name.isEmpty())
        searchindex::catchUp(result.connectionName(), searchindex::queueWorthCatchingUp);
    search::prepareSearch(result, choice);
    result.open();
}

QString campusCaption(const QString &connectionName, int campus)
{
    Dataset list(connectionName);
    list.setSql(search::campusListStatement(list.dialect()));
    list.open();
    // A code that is not in the list gives an empty caption, not an error.
    return list.locate(QStringLiteral("CODUNIDADE"), campus) ? list.value(QStringLiteral("SIGLA")).toString() : QString();
}

QString asLines(const QString &boxText)
{
    QString plain = boxText;
    // The pairs go first; replacing lone carriage returns before them would turn each pair into
    // two line breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(u'\r', u'\n');
    return plain;
}

int choiceOf(const QCommandLineParser &parser, const QString &option, const QStringList &names, int fallback)
{
    // `fallback` is a position in `names`, returned unchecked. Names must match exactly, capitals
    // included: "Yes" is not "yes".
    if (!parser.isSet(option))
        return fallback;
    const QString value = parser.value(option);
    const int at = int(names.indexOf(value));
    if (at < 0)
        throw UsageError{QStringLiteral("--%1: %2 não é %3").arg(option, value, names.join(QStringLiteral(", ")))};
    return at;
}

} // namespace vellacor::cli
