/*
 * Leads from the search boxes to a print job that can be previewed or delivered. A search filters
 * and opens the desk's certificate dataset; print() then takes the rows that dataset holds,
 * gathers captions, record sources and, where the document has them, codes, and returns the job
 * with its concerns. The public operations catch DbError and turn it into a result or message,
 * while the private helpers let it pass. The free functions hold the rules that need no printer
 * object, such as which document a tab means.
 */
#include "printworkflow.h"

#include "dataset.h"
#include "dberror.h"
#include "desk.h"
#include "nameformat.h"
#include "printchecks.h"
#include "printcodes.h"
#include "printrows.h"
#include "printregister.h"
#include "reportdata.h"

#include <QSysInfo>

namespace vellacor {
namespace {

using report::Document;

// The name "Salvar PDF" offers: the document and the candidates' year.
QString pdfFileName(Document document, const QString &year)
{
    const char *name = "";
    switch (document) {
    case Document::CertificateFront: name = "certificado-frente"; break;
    case Document::CertificateBack: name = "certificado-verso"; break;
    case Document::CertificateFrontAndBack: name = "certificado-frente-e-verso"; break;
    case Document::PartialDeclaration: name = "declaracao-parcial"; break;
    case Document::EnrolmentDeclaration: name = "declaracao-matricula"; break;
    case Document::RegistryBookFront: name = "livro-registro-frente"; break;
    case Document::RegistryBookBack: name = "livro-registro-verso"; break;
    }
    const QString trimmedYear = year.trimmed();
    // The year 2012 gives "certificado-verso-2012.pdf"; a blank year leaves out the hyphen too.
    return QLatin1String(name) + (trimmedYear.isEmpty() ? QString() : u'-' + trimmedYear) + QStringLiteral(".pdf");
}

QString headquartersStatement()
{
    // CODUNIDADE 0 is the headquarters, whatever campus is in use.
    return QStringLiteral("SELECT NOMEMINISTERIO, NOMESECRETARIA, NOME\n"
                          "FROM DOLM_UNIDADES\n"
                          "WHERE CODUNIDADE = 0");
}

} // namespace

// Either part may be missing: a blank year box adds no year condition and an empty name no name
// condition, so two blanks give an empty list. The name is tested untrimmed, so callers trim it
// first, as printSearchConditions() does.
QList<CertificateDataset::Condition> candidateConditions(const QString &name, const QString &yearBox, Dialect dialect)
{
    QList<CertificateDataset::Condition> conditions;
    if (!yearBox.trimmed().isEmpty())
        conditions << CertificateDataset::yearIs(yearBox);
    if (!name.isEmpty())
        conditions << CertificateDataset::nameContains(name, dialect);
    return conditions;
}

std::optional<QList<CertificateDataset::Condition>> printSearchConditions(const QString &nameBox,
                                                                          const QString &yearBox, Dialect dialect)
{
    const QString name = nameBox.trimmed();
    // No value means the search must not run, which differs from an empty list of conditions, a
    // search without restriction.
    if (name.isEmpty())
        return std::nullopt;
    return candidateConditions(name, yearBox, dialect);
}

Document documentFor(PrintTab tab, bool certificateBack, bool registryBack, bool certificateFrontAndBack)
{
    switch (tab) {
    case PrintTab::Certificate:
        // Front and back wins over the choice of back alone, so certificateBack has no effect when
        // both are set.
        if (certificateFrontAndBack)
            return Document::CertificateFrontAndBack;
        return certificateBack ? Document::CertificateBack : Document::CertificateFront;
    case PrintTab::PartialDeclaration:
        return Document::PartialDeclaration;
    case PrintTab::RegistryBook:
        return registryBack ? Document::RegistryBookBack : Document::RegistryBookFront;
    case PrintTab::EnrolmentDeclaration:
        break;
    }
    return Document::EnrolmentDeclaration;
}

std::pair<QString, QString> actLines(const QString &act)
{
    // The act is cut by character count, not at a word. One of 65 characters gives lines of 40 and
    // 25; one of 40 or fewer leaves the second line empty; anything past the 80th character is not
    // printed.
    return {act.left(40), act.mid(40, 40)};
}

bool usesHeadquarters(Document document)
{
    // For the certificates and the partial declaration this is false, which spares printJob() the
    // headquarters query.
    return document == Document::EnrolmentDeclaration || document == Document::RegistryBookFront
           || document == Document::RegistryBookBack;
}

QHash<QString, QString> printCaptions(Document document, const CaptionValues &values)
{
    namespace caption = report::caption;
    switch (document) {
    case Document::CertificateFront: {
        const auto [line1, line2] = actLines(values.rectorAct);
        return {{caption::ActLine1, line1}, {caption::ActLine2, line2}};
    }
    case Document::CertificateBack:
        return {{caption::RegistryHeadPosition, values.coordinatorTitle},
                {caption::VerificationAddress, values.verificationAddress}};
    case Document::CertificateFrontAndBack: {
        // The combined document is built from the captions of its two halves, so a caption added
        // to the front or the back appears here as well.
        QHash<QString, QString> both = printCaptions(Document::CertificateFront, values);
        both.insert(printCaptions(Document::CertificateBack, values));
        return both;
    }
    case Document::RegistryBookFront:
        return {{caption::SheetNumber, values.sheet}, {caption::FolderNumber, values.folder}};
    case Document::PartialDeclaration:
    case Document::EnrolmentDeclaration:
    case Document::RegistryBookBack:
        break;
    }
    return {};
}

int positionObservations(Dataset &observations, const QString &year)
{
    // An empty year is not looked up, and a year without a record moves nothing: the row the user
    // was on stays current and is the one returned. Note that a match does move the dataset's
    // current row, which other users of it will see.
    const int row = year.isEmpty() ? -1 : observations.findRow(QStringLiteral("ANO"), year, Qt::CaseInsensitive);
    if (row < 0)
        return observations.currentRow();
    observations.setCurrentRow(row);
    return row;
}

CertificatePrinter::CertificatePrinter(Desk &desk, QString verificationAddress, bool printCodes)
    : m_desk(desk), m_verificationAddress(std::move(verificationAddress)), m_printCodes(printCodes)
{
}

CertificatePrinter::~CertificatePrinter() = default;

CandidateSearch CertificatePrinter::search(const QString &nameBox, const QString &yearBox)
{
    const auto conditions = printSearchConditions(nameBox, yearBox, m_desk.certificates()->dataset().dialect());
    // A blank name returns before the dataset is touched, so the rows of the previous search
    // remain.
    if (!conditions)
        return {CandidateSearch::Outcome::BlankName, printmessages::BlankName};
    return search(*conditions);
}

CandidateSearch CertificatePrinter::search(const QList<CertificateDataset::Condition> &conditions)
{
    try {
        // The filter has to be set before the dataset is opened, as the opening runs the query
        // with it.
        m_desk.certificates()->applyFilter(conditions);
        m_desk.certificates()->AbrirCertificado();
        return {};
    } catch (const DbError &e) {
        return {CandidateSearch::Outcome::Failed, e.message()};
    }
}

PrintResult CertificatePrinter::print(Document document)
{
    try {
        QStringList concerns;
        // printJob() fills concerns while building the job. They do not change the outcome: the
        // job is Ready, and the caller has to ask or refuse before using it.
        if (std::shared_ptr<PrintJob> job = printJob(document, &concerns))
            return {PrintResult::Outcome::Ready, std::move(job), {}, concerns};
        return {PrintResult::Outcome::NothingToPrint, nullptr, printmessages::NothingToPrint, {}};
    } catch (const DbError &e) {
        return {PrintResult::Outcome::Failed, nullptr, e.message(), {}};
    }
}

QString CertificatePrinter::reopenCertificates()
{
    try {
        CertificateDataset &certificates = *m_desk.certificates();
        // Closing first makes the open run the query again instead of keeping the rows already
        // held.
        certificates.dataset().close();
        certificates.AbrirCertificado();
        return {};
    } catch (const DbError &e) {
        return e.message();
    }
}

// No job when there is nothing to print; throws DbError.
std::shared_ptr<PrintJob> CertificatePrinter::printJob(Document document, QStringList *concerns)
{
    // A closed dataset and one without rows both end in a null job, which print() reports as
    // nothing to print. The steps below depend on their order: the edit is dropped before
    // PrintRows takes the rows as they stand, and the year of the first row is needed to choose
    // the observations record.
    CertificateDataset &certificates = *m_desk.certificates();
    Dataset &dataset = certificates.dataset();
    if (!dataset.isOpen())
        return nullptr;

    // The rows on the grid, read afresh as the pages ask for them and
    // composed with the values now on screen. A row being edited is
    // dropped, as the print's reopening of the dataset always dropped it.
    if (dataset.isEditing())
        dataset.cancel();
    // The constructor already reads the first window, so a database error leaves this method here,
    // before the observations are moved or the headquarters opened.
    const auto rows = std::make_shared<PrintRows>(certificates);
    if (rows->rowCount() == 0)
        return nullptr;
    // The first candidate's year stands for the whole print, both in the file name and in the
    // choice of observations. If the rows span 2011 and 2012 and the first is of 2011, 2011 is
    // used for both.
    const QString year = rows->text(0, QStringLiteral("ANO"));
    const int observationRow = m_desk.observations() ? positionObservations(*m_desk.observations(), year) : -1;

    const PrintValues &values = certificates.printValues;
    // The rector's act is likewise taken from row 0 and becomes a caption, so it is the same on
    // the pages of all candidates.
    const CaptionValues captionValues{values.sheet, values.folder, rows->text(0, QStringLiteral("PORTARIA_REITOR_")),
                                      m_desk.coordinatorTitle(), m_verificationAddress};

    // The records are read at their current row as they stand on screen
    // (a row being edited gives its edit buffer); the preview is modal, so
    // they stand still while it lays out and paints its pages.
    report::ReportInput input;
    input.rows = input.hold(rows);
    // A record the desk does not have is left out of the sources rather than entered as null.
    auto addSource = [&input](const QString &name, const Dataset *source, int row = -1) {
        if (source)
            input.sources.insert(name, input.hold(std::make_shared<report::DatasetSource>(*source, row)));
    };
    addSource(report::source::Campus, m_desk.campus());
    addSource(report::source::Institution, m_desk.institution());
    addSource(report::source::Observations, m_desk.observations(), observationRow);
    if (usesHeadquarters(document)) {
        // The opening must come before addSource(), because m_headquarters is null until the first
        // print that needs it and would be skipped.
        openHeadquarters();
        addSource(report::source::Headquarters, m_headquarters.get());
    }
    input.captions = printCaptions(document, captionValues);
    input.hooks = {{report::hook::FormattedName, &FormatarNome}};

    // Each candidate's code is shown on the pages and kept in the register
    // only once they are delivered (printed or saved): a preview that is only
    // looked at leaves no trace.
    std::shared_ptr<const CodedRows> coded;
    if (carriesVerificationCode(document)) {
        // CodedRows refers to *rows, so the job below is given both pointers and keeps the two
        // alive together. The pages must read through this same object, hence the replacement of
        // input.rows: a second one would make other codes than those the register receives.
        coded = std::make_shared<const CodedRows>(*rows, m_verificationAddress, m_printCodes);
        input.rows = input.hold(coded);
    }
    *concerns = this->concerns(document, *rows);
    return std::make_shared<PrintJob>(document, report::pagedDocument(document, input), pdfFileName(document, year),
                                      rows, coded,
                                      PrintJob::Register{m_desk.connectionName(), m_desk.user(),
                                                         QSysInfo::machineHostName(), m_desk.campusCode()});
}

// The print values' concerns, and those about the candidates of the print.
QStringList CertificatePrinter::concerns(Document document, const PrintRows &rows) const
{
    QStringList found = valueConcerns(document, m_desk.certificates()->printValues, QDate::currentDate());
    // The scan for birth data goes over the candidates in the dataset's memory, not the rows read
    // for the print, so it covers the whole print without reading further windows.
    if (statesBirthData(document))
        if (const QList<NamedCandidate> unfinished = rows.unfinishedCandidates(); !unfinished.isEmpty())
            found << birthDataConcern(unfinished);
    return found;
}

void CertificatePrinter::openHeadquarters()
{
    // The dataset object is made once and reused by later prints; just its contents are fetched
    // again.
    if (!m_headquarters) {
        m_headquarters = std::make_unique<Dataset>(m_desk.connectionName());
        m_headquarters->setObjectName(QStringLiteral("QryUnidadeSEDE"));
        m_headquarters->setSql(headquartersStatement());
    }
    // Read afresh for every print, as the letterhead's record may have been saved since.
    m_headquarters->close();
    m_headquarters->open();
}

} // namespace vellacor
