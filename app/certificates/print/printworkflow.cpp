#include "printworkflow.h"

#include "dataset.h"
#include "dberror.h"
#include "desk.h"
#include "nameformat.h"
#include "printcodes.h"
#include "printregister.h"
#include "reportdata.h"

#include <QSysInfo>

namespace vellacor {
namespace {

using report::Document;

QString firstRowText(const Dataset &rows, const char *field)
{
    const int index = rows.fieldIndex(QLatin1String(field));
    return rows.isEmpty() || index < 0 ? QString() : rows.valueAt(0, index).toString();
}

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
    if (name.isEmpty())
        return std::nullopt;
    return candidateConditions(name, yearBox, dialect);
}

Document documentFor(PrintTab tab, bool certificateBack, bool registryBack, bool certificateFrontAndBack)
{
    switch (tab) {
    case PrintTab::Certificate:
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
    return {act.left(40), act.mid(40, 40)};
}

bool usesHeadquarters(Document document)
{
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
    if (!conditions)
        return {CandidateSearch::Outcome::BlankName, printmessages::BlankName};
    return search(*conditions);
}

CandidateSearch CertificatePrinter::search(const QList<CertificateDataset::Condition> &conditions)
{
    try {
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
        if (std::shared_ptr<PrintJob> job = printJob(document))
            return {PrintResult::Outcome::Ready, std::move(job), {}};
        return {PrintResult::Outcome::NothingToPrint, nullptr, printmessages::NothingToPrint};
    } catch (const DbError &e) {
        return {PrintResult::Outcome::Failed, nullptr, e.message()};
    }
}

// No job when there is nothing to print; throws DbError.
std::shared_ptr<PrintJob> CertificatePrinter::printJob(Document document)
{
    CertificateDataset &certificates = *m_desk.certificates();
    Dataset &rows = certificates.dataset();
    if (!rows.isOpen())
        return nullptr;

    // Reopened with the filter in force, so the texts take the values now on screen.
    rows.close();
    certificates.AbrirCertificado();
    int observationRow = -1;
    if (m_desk.observations() && !rows.isEmpty())
        observationRow = positionObservations(*m_desk.observations(), firstRowText(rows, "ANO"));
    if (rows.isEmpty())
        return nullptr;

    const PrintValues &values = certificates.printValues;
    const CaptionValues captionValues{values.sheet, values.folder, firstRowText(rows, "PORTARIA_REITOR_"),
                                      m_desk.coordinatorTitle(), m_verificationAddress};

    // The records are read at their current row as they stand on screen
    // (a row being edited gives its edit buffer); the preview is modal, so
    // they stand still while it lays out and paints its pages.
    report::ReportInput input;
    const auto certificateRows = std::make_shared<const report::DatasetSource>(rows);
    input.rows = input.hold(certificateRows);
    auto addSource = [&input](const QString &name, const Dataset *dataset, int row = -1) {
        if (dataset)
            input.sources.insert(name, input.hold(std::make_shared<report::DatasetSource>(*dataset, row)));
    };
    addSource(report::source::Campus, m_desk.campus());
    addSource(report::source::Institution, m_desk.institution());
    addSource(report::source::Observations, m_desk.observations(), observationRow);
    if (usesHeadquarters(document)) {
        openHeadquarters();
        addSource(report::source::Headquarters, m_headquarters.get());
    }
    input.captions = printCaptions(document, captionValues);
    input.hooks = {{report::hook::FormattedName, &FormatarNome}};

    // Each candidate's code is shown on the pages and kept in the register
    // only once they are delivered (printed or saved): a preview that is only
    // looked at leaves no trace.
    QList<verification::PrintEntry> entries;
    if (carriesVerificationCode(document)) {
        const QStringList codes = newCodes(rows.rowCount());
        const auto coded = std::make_shared<const CodedRows>(*certificateRows, codes, m_verificationAddress,
                                                             m_printCodes);
        input.rows = input.hold(coded);
        entries = printEntries(*coded, codes, document, m_desk.campusCode());
    }
    const QString fileName = pdfFileName(document, firstRowText(rows, "ANO"));
    return std::make_shared<PrintJob>(document, report::pagedDocument(document, input), fileName, std::move(entries),
                                      PrintJob::Register{m_desk.connectionName(), m_desk.user(),
                                                         QSysInfo::machineHostName()});
}

void CertificatePrinter::openHeadquarters()
{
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
