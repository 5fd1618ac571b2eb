// vellacor-cli export: the search tab's search written to a workbook, a
// word-processor document or a delimited text file, through the export
// window's writers.

#include "commands.h"
#include "connection.h"
#include "dataset.h"
#include "exportrows.h"
#include "exportwriters.h"
#include "listing.h"
#include "options.h"
#include "outputfile.h"
#include "searchstatement.h"

#include <QFileInfo>

namespace vellacor::cli {

namespace {

using namespace exporting;

// The named fields of the result in the order given, headed by their display
// names as the export window lists them; every field when none is named.
ExportColumns columnsOf(const ExportRows &result, const QString &list)
{
    ExportColumns columns;
    // A missing --columns arrives as an empty string, so it takes the same path as a blank one:
    // all fields, in the result's own order.
    if (list.trimmed().isEmpty()) {
        for (int i = 0; i < result.fieldCount(); ++i)
            columns.append({result.field(i).displayName, i});
        return columns;
    }
    // Empty parts are skipped and spaces trimmed, so "a, b,,c" asks for a, b and c. A name given
    // twice yields two columns, as nothing here drops repeats.
    for (const QString &name : list.split(u',', Qt::SkipEmptyParts)) {
        const int index = result.fieldIndex(name.trimmed());
        if (index < 0) {
            QStringList known;
            for (int i = 0; i < result.fieldCount(); ++i)
                known << result.field(i).name;
            // The first unknown name ends the export with the full list of valid ones. They are
            // the field names, which --columns expects, not the display names that head the
            // columns.
            throw UsageError{QStringLiteral("Coluna desconhecida: %1. Colunas: %2")
                                 .arg(name.trimmed(), known.join(QStringLiteral(",")))};
        }
        columns.append({result.field(index).displayName, index});
    }
    return columns;
}

} // namespace

int exportCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    addCommonOptions(parser, QStringLiteral("export"),
                     QStringLiteral("Exporta a pesquisa da aba \"Relatórios\" (campus, ano, registro, ordem) para "
                                    "uma planilha (xlsx), um documento (docx) ou um texto separado (csv), com os "
                                    "mesmos gravadores da janela de exportação."));
    parser.addOption({{QStringLiteral("output"), QStringLiteral("o")}, QStringLiteral("o arquivo (obrigatório)"),
                      QStringLiteral("ARQUIVO")});
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("%1 (padrão: pela extensão do arquivo)").arg(suffixes().join(QStringLiteral(" | "))),
                      QStringLiteral("FORMATO")});
    addSearchOptions(parser);
    parser.addOption({QStringLiteral("columns"),
                      QStringLiteral("colunas da pesquisa, separadas por vírgula, na ordem (padrão: todas)"),
                      QStringLiteral("COLUNAS")});
    parser.addOption({QStringLiteral("separator"), QStringLiteral("separador do csv (padrão: ;)"),
                      QStringLiteral("TEXTO")});
    parser.addOption({QStringLiteral("title"),
                      QStringLiteral("título do docx, a primeira linha do documento (padrão: o campus e o ano, "
                                     "como o nome da planilha)"),
                      QStringLiteral("TITULO")});
    // When parse() returns false the command ends as a success, before settings are read or a
    // connection is opened.
    if (!parse(parser, arguments, out))
        return Success;

    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        throw UsageError{QStringLiteral("Informe o arquivo (--output).")};
    // suffix() takes what follows the last dot, so "lista.2024.csv" is judged by "csv". Without a
    // known suffix the fallback is -1, and only --format can then supply the choice.
    const std::optional<Format> byName = formatOfSuffix(QFileInfo(output).suffix());
    // The number is a position in suffixes() and also indexes formats[] below, so Format,
    // suffixes() and formats[] must keep the same order.
    const int chosen = choiceOf(parser, QStringLiteral("format"), suffixes(), byName ? int(*byName) : -1);
    if (chosen < 0)
        throw UsageError{QStringLiteral("Informe o formato (--format %1).").arg(suffixes().join(QStringLiteral(" | ")))};
    const search::SearchChoice choice = searchChoiceOf(parser);
    const DatabaseSettings database = settingsOf(parser).database;
    // Search options, settings and the target are all dealt with before the connection opens, so a
    // mistake in them ends the command without touching the database.
    checkOutput(output, database);

    // Ctrl-C stops the export at its next row, with nothing left beside the target.
    stopExportsOnSignals();
    Connection conn(database, QStringLiteral("cli"));
    ExportOptions options;
    if (parser.isSet(QStringLiteral("separator")))
        options.separator = parser.value(QStringLiteral("separator"));
    // campusCaption() needs the connection, so the title is made before the search starts to
    // occupy it.
    options.sheetName = search::listingTitle(campusCaption(conn.name(), choice.campus), choice.year);
    // isSet() rather than a test for an empty value lets --title "" ask for an empty title instead
    // of the default one.
    options.title = parser.isSet(QStringLiteral("title")) ? parser.value(QStringLiteral("title")) : options.sheetName;
    // From here the connection reads the rows as the writer takes them, and runs nothing else.
    Dataset search(conn.name());
    search::prepareSearch(search, choice);
    // The rows read from `search`, which uses the connection by name. Declared in this order, they
    // are destroyed in reverse: rows first, then the dataset, then the connection.
    const std::unique_ptr<ExportRows> rows = exportRows(search);
    // The column names can only be checked once the search is prepared, because the result
    // supplies its fields. An unknown name still throws before writeExport() is called.
    const ExportColumns columns = columnsOf(*rows, parser.value(QStringLiteral("columns")));
    qint64 written = 0;
    try {
        written = writeExport(formats[chosen], *rows, columns, output, options);
    } catch (const ExportInterrupted &e) {
        // Only the interruption is handled here; other errors go on to runCommand(). Qt::endl
        // flushes the message before the process is ended by the signal.
        err << e.message() << Qt::endl;
        endByStopSignal();
    }
    out << written << " linhas gravadas em " << output << Qt::endl;
    return Success;
}

} // namespace vellacor::cli
