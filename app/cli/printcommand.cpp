// vellacor-cli print: a document of the print tab, or the search tab's
// listing, to a PDF file, through the same print and the same writer as the
// preview's "Salvar PDF".

#include "certificatedataset.h"
#include "commands.h"
#include "connection.h"
#include "dataset.h"
#include "desk.h"
#include "listing.h"
#include "options.h"
#include "outputfile.h"
#include "printchecks.h"
#include "printworkflow.h"
#include "reportpainter.h"
#include "users.h"

#include <optional>

namespace vellacor::cli {

namespace {

using report::Document;

// One row per value of --document. The optional decides the path in printCommand: with a Document
// the certificates are printed, without one the listing.
struct DocumentName {
    const char *name;
    std::optional<Document> document;  // no value: the search tab's listing
};

// The help, the error texts and the choice all come from this table, so a new document needs only
// a row here. Its order is free, since the position is used only to index this same table.
const DocumentName documentNames[] = {
    {"certificate-front", Document::CertificateFront},
    {"certificate-back", Document::CertificateBack},
    {"certificate-both", Document::CertificateFrontAndBack},
    {"partial-declaration", Document::PartialDeclaration},
    {"enrolment-declaration", Document::EnrolmentDeclaration},
    {"registry-front", Document::RegistryBookFront},
    {"registry-back", Document::RegistryBookBack},
    {"listing", std::nullopt},
};

// Keeps the order of the table, because printCommand uses the position found in this list as an
// index into documentNames.
QStringList documentNameList()
{
    QStringList names;
    for (const DocumentName &d : documentNames)
        names << QString::fromLatin1(d.name);
    return names;
}

// The print tab's boxes, from the options; an option not given keeps the
// box's initial value.
PrintValues printValuesOf(const QCommandLineParser &parser)
{
    PrintValues values;
    // Copies an option only when it was given. An option given with an empty value therefore
    // clears the box, while one left out keeps its initial text.
    auto take = [&parser](const char *option, QString &box) {
        if (parser.isSet(QLatin1String(option)))
            box = parser.value(QLatin1String(option));
    };
    take("date", values.date);
    take("copy", values.copy);
    take("registry-clerk", values.registryClerk);
    take("academic-manager", values.academicManager);
    take("folder", values.folder);
    take("book", values.book);
    take("sheet", values.sheet);
    if (parser.isSet(QStringLiteral("acting-rector")))
        values.rector = RectorChoice::ActingRector;
    // Unlike the boxes above, the year is always replaced, by four blanks when it was not given.
    values.year = yearBoxOf(parser);
    return values;
}

// The candidates of the campus by year, name and registration numbers (each optional).
QList<CertificateDataset::Condition> conditionsOf(const QCommandLineParser &parser, const QString &yearBox,
                                                  Dialect dialect)
{
    QList<CertificateDataset::Condition> conditions =
        candidateConditions(parser.value(QStringLiteral("name")).trimmed(), yearBox, dialect);
    // Repeating the option and separating by commas can be mixed: "--registration 1,2
    // --registration 3" gives three numbers, and "1,,2" gives two, as empty parts are dropped.
    // With no number at all no condition is added, so the name and the year alone choose the
    // candidates.
    QStringList numbers;
    for (const QString &value : parser.values(QStringLiteral("registration")))
        numbers << value.split(u',', Qt::SkipEmptyParts);
    if (!numbers.isEmpty())
        conditions << CertificateDataset::registrationAmong(numbers, dialect);
    return conditions;
}

// Writes the pages to the PDF file; a job's pages are delivered once the
// file is whole and before it takes its name, so a file whose codes the
// register could not keep is never left behind.
int writePdfFile(const report::PagedDocument &pages, const QString &path, QTextStream &err,
                 const std::shared_ptr<PrintJob> &job = nullptr)
{
    QString error;
    // Called by writePdf when the finished file is about to be kept. Returning false refuses the
    // file, and `why` then carries the delivery's message into `error`. It uses `job` without
    // testing it, so it may be passed on only when there is a job.
    const auto deliver = [&job](QString *why) {
        const Delivery delivery = job->deliverAll();
        if (!delivery.held)
            *why = delivery.message;
        return delivery.held;
    };
    // The listing has no job, and an empty KeepFile lets its file be kept without a delivery.
    if (report::writePdf(pages, path, &error, job ? report::KeepFile(deliver) : report::KeepFile()))
        return Success;
    err << "Não foi possível gravar o arquivo PDF: " << path << Qt::endl << asLines(error) << Qt::endl;
    return Stopped;
}

// The one the register names as the printer must be let in at the campus
// as the desk's login would: an active user of that campus, or of profile "A".
void requireDeskUser(const Desk &desk, qint64 user)
{
    // The checks go from the general to the particular, so the message names the first obstacle:
    // no such user, an inactive one, or one of another campus. All of them throw before the desk
    // is given the user.
    const std::optional<DeskUser> found = findDeskUser(desk.connectionName(), user);
    if (!found)
        throw UsageError{QStringLiteral("A matrícula %1 (--user) não é de um usuário do sistema.").arg(user)};
    const QString who = QStringLiteral("O usuário %1 (matrícula %2)").arg(found->name).arg(user);
    if (!found->active)
        throw UsageError{who + QStringLiteral(" não está ativo.")};
    if (!found->mayWorkAt(desk.campusCode()))
        throw UsageError{who + QStringLiteral(" é do campus %1 e não pode imprimir pelo campus %2.")
                                   .arg(found->campus)
                                   .arg(desk.campusCode())};
}

// The desk is set up completely before the search, and the search comes before the print. Nothing
// is written to `output` until the last line, so each earlier return leaves an existing file as it
// was.
int printCertificates(const QCommandLineParser &parser, Document document, std::optional<qint64> user,
                      const QString &output, QTextStream &err)
{
    const Settings settings = settingsOf(parser);
    const std::unique_ptr<Desk> desk = openDesk(settings.database, campusOf(parser, true));
    // Leaving --user out skips the check, but an explicit "--user 0" is looked up like any other
    // number.
    if (user) {
        requireDeskUser(*desk, *user);
        desk->setUser(*user);
    }
    // Only a title that was given replaces the one the desk already has; an empty value counts as
    // given.
    if (parser.isSet(QStringLiteral("registry-head-title")))
        desk->setCoordinatorTitle(parser.value(QStringLiteral("registry-head-title")));
    CertificateDataset &certificates = *desk->certificates();
    // Must come before the search, which takes the year from these values, and before the print,
    // which works on the same desk.
    certificates.printValues = printValuesOf(parser);
    CertificatePrinter printer(*desk, settings.verificationAddress, settings.verificationCode);
    const CandidateSearch found =
        printer.search(conditionsOf(parser, certificates.printValues.year, certificates.dataset().dialect()));
    // No candidate at all is reported as Stopped, unlike the NothingToPrint outcome below, where
    // candidates were found but none could be printed.
    if (!found.found()) {
        err << asLines(found.message) << Qt::endl;
        return Stopped;
    }
    const PrintResult result = printer.print(document);
    switch (result.outcome) {
    case PrintResult::Outcome::Ready:
        // The concerns are known only once the print is ready. Refusing here is still early
        // enough: the pages are delivered only from writePdfFile, so no delivery has been made for
        // a print that was refused.
        if (!result.concerns.isEmpty() && !parser.isSet(QStringLiteral("force"))) {
            err << printmessages::concernsRefusal(result.concerns) << Qt::endl;
            return Stopped;
        }
        break;
    case PrintResult::Outcome::NothingToPrint:
        err << asLines(result.message) << Qt::endl;
        // Candidates were found, so this is not a failed run; the exit code differs from Stopped
        // so that a script can tell the two apart.
        return SomeRejected;
    case PrintResult::Outcome::Failed:
        err << asLines(result.message) << Qt::endl;
        return Stopped;
    }
    // The job goes along with its pages so that writePdfFile can deliver them before the file
    // takes its name.
    return writePdfFile(*result.job->pages(), output, err, result.job);
}

int printListing(const QCommandLineParser &parser, const QString &output, QTextStream &err)
{
    // Read before the connection is made, so a bad option is refused without touching the
    // database.
    const search::SearchChoice choice = searchChoiceOf(parser);
    // Declared before the dataset, which knows it only by name, so that it is destroyed after it.
    Connection conn(settingsOf(parser).database, QStringLiteral("cli"));
    Dataset result(conn.name());
    openSearch(result, choice);
    // The caption comes from a query of its own on the same connection, and is empty when the
    // campus list lacks the code. No job is passed, so nothing is delivered for a listing.
    return writePdfFile(
        *search::listingDocument(result, campusCaption(conn.name(), choice.campus), choice.year, choice.ordering),
        output, err);
}

} // namespace

// Checks the arguments from cheap to costly and throws UsageError at the first that fails: the
// user's number, the output path, the document, the year. Only then does one of the two print
// functions open the database.
int printCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    addCommonOptions(parser, QStringLiteral("print"),
                     QStringLiteral("Imprime em PDF um documento da aba \"Imprimir\" para os candidatos de um "
                                    "campus (--campus) e de um ano (--year), todos ou os que --name e "
                                    "--registration escolherem; ou a listagem da aba \"Relatórios\" (--document "
                                    "listing), na qual o campus e o ano são opcionais. O arquivo é o mesmo que "
                                    "\"Salvar PDF\" grava na visualização da mesma impressão.\n"
                                    "Documentos: %1.")
                         .arg(documentNameList().join(QStringLiteral(", "))));
    parser.addOption({QStringLiteral("document"), QStringLiteral("o documento (obrigatório)"), QStringLiteral("DOCUMENTO")});
    parser.addOption({{QStringLiteral("output"), QStringLiteral("o")}, QStringLiteral("o arquivo PDF (obrigatório)"),
                      QStringLiteral("ARQUIVO")});
    // The default help texts call campus and year optional, which here is true only of the
    // listing.
    addSearchOptions(parser,
                     QStringLiteral("CODUNIDADE do campus (obrigatório; na listagem, sem ele: todas as unidades)"),
                     QStringLiteral("ano dos candidatos, quatro algarismos (obrigatório; na listagem, sem ele: "
                                    "todos os anos)"));
    parser.addOption({QStringLiteral("registration"),
                      QStringLiteral("número de inscrição (repetível, ou vários separados por vírgula)"),
                      QStringLiteral("NUMERO")});
    // Built only so that the help can show the initial date; printValuesOf starts from an object
    // of its own.
    const PrintValues initial;
    parser.addOption({QStringLiteral("date"), QStringLiteral("data de emissão (padrão: %1)").arg(initial.date),
                      QStringLiteral("TEXTO")});
    parser.addOption({QStringLiteral("copy"), QStringLiteral("número da via"), QStringLiteral("VIA")});
    parser.addOption({QStringLiteral("acting-rector"), QStringLiteral("assina o reitor em exercício (padrão: o reitor)")});
    parser.addOption({QStringLiteral("registry-clerk"), QStringLiteral("servidor do registro"), QStringLiteral("NOME")});
    parser.addOption({QStringLiteral("academic-manager"), QStringLiteral("gerente de apoio acadêmico"),
                      QStringLiteral("NOME")});
    parser.addOption({QStringLiteral("folder"), QStringLiteral("pasta do registro"), QStringLiteral("PASTA")});
    parser.addOption({QStringLiteral("book"), QStringLiteral("livro do registro"), QStringLiteral("LIVRO")});
    parser.addOption({QStringLiteral("sheet"), QStringLiteral("folha do registro"), QStringLiteral("FOLHA")});
    parser.addOption({QStringLiteral("registry-head-title"),
                      QStringLiteral("cargo do responsável pelo registro, no verso (padrão: o da aba do campus)"),
                      QStringLiteral("CARGO")});
    parser.addOption({QStringLiteral("force"),
                      QStringLiteral("imprime mesmo com a data de emissão de mais de %1 dias atrás ou futura, o ano em "
                                     "branco ou candidatos sem naturalidade ou data de nascimento no certificado "
                                     "(sem ela, a impressão é recusada)")
                          .arg(IssueDateDaysBack)});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("matrícula de quem imprime, guardada no registro de emissões: um usuário "
                                     "ativo do campus, ou de perfil A (padrão: 0, ninguém)"),
                      QStringLiteral("MATRICULA")});
    if (!parse(parser, arguments, out))
        return Success;
    std::optional<qint64> user;  // not given: the register names no one (0)
    if (parser.isSet(QStringLiteral("user"))) {
        bool userOk = false;
        // An empty or non-numeric value fails the conversion and throws, so the 0 it yields is
        // never taken for a user. Whether the user exists is checked later, once the desk is open.
        user = parser.value(QStringLiteral("user")).toLongLong(&userOk);
        if (!userOk)
            throw UsageError{QStringLiteral("Matrícula inválida: %1").arg(parser.value(QStringLiteral("user")))};
    }

    const QString output = parser.value(QStringLiteral("output"));
    if (output.isEmpty())
        throw UsageError{QStringLiteral("Informe o arquivo PDF (--output).")};
    // Done before any search or print, so that a long run does not end in a path that could never
    // be written.
    checkOutput(output, settingsOf(parser).database);
    // Tested here because choiceOf would answer a missing option with its fallback 0, and print
    // certificate fronts that no one asked for.
    if (!parser.isSet(QStringLiteral("document")))
        throw UsageError{QStringLiteral("Informe o documento (--document): %1.").arg(documentNameList().join(", "))};
    // The year test that follows applies to the certificates only: "12" trims to two characters
    // and is refused there, while the listing goes on without a year.
    const DocumentName &chosen = documentNames[choiceOf(parser, QStringLiteral("document"), documentNameList(), 0)];
    // Without the year the texts would say "realizado em ." on every document.
    if (chosen.document && yearBoxOf(parser).trimmed().size() != 4)
        throw UsageError{QStringLiteral("Informe o ano dos candidatos (--year, quatro algarismos).")};

    const int code = chosen.document ? printCertificates(parser, *chosen.document, user, output, err)
                                     : printListing(parser, output, err);
    // The other codes have already been explained on `err` by the function that returned them.
    if (code == Success)
        out << "PDF gravado: " << output << Qt::endl;
    return code;
}

} // namespace vellacor::cli
