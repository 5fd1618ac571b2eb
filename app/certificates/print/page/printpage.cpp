/*
 * Runs the print tab: it binds the candidate grid to the desk's certificate dataset, copies the
 * boxes into that dataset's print values, and turns button clicks into searches and prints by the
 * CertificatePrinter. Each change in a box rewrites the shared print values, and a search or print
 * reads them once more before it starts. A print that is ready goes through the question about its
 * concerns, then the preview, and ends with the certificates reopened.
 */
#include "printpage.h"

#include "ui_printpage.h"

#include "candidategrid.h"
#include "certificatedataset.h"
#include "datasetmodel.h"
#include "desk.h"
#include "dataset.h"
#include "pagemessages.h"
#include "printchecks.h"
#include "printjobpreview.h"
#include "prompter.h"
#include "settings.h"
#include "tfemissoes.h"
#include "waitcursor.h"


namespace vellacor {

PrintPage::PrintPage(Desk &desk, const Settings &settings, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::PrintPage>()), m_desk(desk),
      m_printer(desk, settings.verificationAddress, settings.verificationCode)
{
    ui->setupUi(this);
    // Makes the certificate sub-tab the starting one whichever sub-tab the form has current, so
    // chosenDocument() begins with a certificate.
    ui->PageControlImprimir->setCurrentWidget(ui->tsImpCertificado);
    m_model = bindGrid(ui->DBGrid2, &m_desk.certificates()->dataset(), candidateGridColumns());

    keepInCapitals(ui->edNomeAlunoImp);
    searchOnEnter(ui->edNomeAlunoImp, ui->btPesquisarImp);
    connect(ui->btPesquisarImp, &QPushButton::clicked, this, &PrintPage::btPesquisarImpClick);

    for (QPushButton *print : {ui->sbImprimirCertificado, ui->sbImprimirDeclaracao, ui->sbImprimirLivro,
                               ui->sbImprimirMatricula})
        connect(print, &QPushButton::clicked, this, &PrintPage::sbImprimirClick);
    for (QPushButton *quit : {ui->sbSairCertificado, ui->sbSairDeclaracao, ui->sbSairLivro, ui->sbSairMatricula})
        connect(quit, &QPushButton::clicked, this, &PrintPage::quitRequested);

    connect(ui->btEmissoes, &QPushButton::clicked, this, &PrintPage::btEmissoesClick);

    connectPrintValues();
    readPrintValues();  // the values of a new run are the boxes' initial ones
}

void PrintPage::btEmissoesClick()
{
    // The grid's current candidate; with none, the window looks prints up by the sheet's code.
    const Dataset &rows = m_desk.certificates()->dataset();
    const bool candidate = rows.isOpen() && !rows.isEmpty();
    auto field = [&rows, candidate](const char *name) {
        return candidate ? rows.displayText(QLatin1String(name)) : QString();
    };
    TfEmissoes prints(m_desk, field("NUM_INSCRICAO"), field("ANO"), field("NOME_INTERESSADO"), this);
    prints.exec();
}

// Defined here because the header only declares Ui::PrintPage, and the unique_ptr needs the
// complete type to delete it.
PrintPage::~PrintPage() = default;

void PrintPage::connectPrintValues()
{
    auto reread = [this] { readPrintValues(); };
    for (QLineEdit *box : {ui->edData, ui->EDVia, ui->meAno, ui->edServidorRegistro, ui->edPastaRegistro,
                           ui->edLivro, ui->edFolha, ui->edGerenteApoioAcademico})
        connect(box, &QLineEdit::textChanged, this, reread);
    // toggled fires when this button gains its check and when it loses it, so one connection
    // covers both choices of rector.
    connect(ui->rbReitorExercicio, &QRadioButton::toggled, this, reread);
}

void PrintPage::readPrintValues()
{
    PrintValues &values = m_desk.certificates()->printValues;
    values.date = ui->edData->text();
    values.copy = ui->EDVia->text();
    values.rector = ui->rbReitorExercicio->isChecked() ? RectorChoice::ActingRector : RectorChoice::Rector;
    // The year with its blank places, as the box shows it: "    " when empty.
    values.year = ui->meAno->displayText();
    values.registryClerk = ui->edServidorRegistro->text();
    values.academicManager = ui->edGerenteApoioAcademico->text();
    values.folder = ui->edPastaRegistro->text();
    values.book = ui->edLivro->text();
    values.sheet = ui->edFolha->text();
}

void PrintPage::btPesquisarImpClick()
{
    readPrintValues();
    CandidateSearch found;
    {
        // The inner block ends the wait cursor's life before a message box can open.
        WaitCursor wait;
        found = m_printer.search(ui->edNomeAlunoImp->text(), ui->meAno->displayText());
    }
    switch (found.outcome) {
    case CandidateSearch::Outcome::Found: break;
    case CandidateSearch::Outcome::BlankName: prompter().notice(found.message); break;
    case CandidateSearch::Outcome::Failed: prompter().error(found.message); break;
    }
}

void PrintPage::sbImprimirClick()
{
    readPrintValues();
    PrintResult result;
    {
        WaitCursor wait;
        result = m_printer.print(chosenDocument());
    }
    switch (result.outcome) {
    case PrintResult::Outcome::Ready:
        // What would make the documents wrong is said once, before the preview.
        if (result.concerns.isEmpty()
            || prompter().ask(printmessages::concernsQuestion(result.concerns), printmessages::ConcernButtons, 0)
                   == printmessages::GoOnButton)
            previewJob(result.job);
        // Runs whether the documents were previewed or declined. This drops the local hold on the
        // job before the certificates are reopened; a preview request kept elsewhere still has its
        // own reference.
        result.job.reset();
        if (const QString failed = m_printer.reopenCertificates(); !failed.isEmpty())
            prompter().error(failed);
        break;
    case PrintResult::Outcome::NothingToPrint: prompter().notice(result.message); break;
    case PrintResult::Outcome::Failed: prompter().error(result.message); break;
    }
}

report::Document PrintPage::chosenDocument() const
{
    const QWidget *page = ui->PageControlImprimir->currentWidget();
    // A page that matches none of the three comparisons counts as the certificate sub-tab.
    const PrintTab tab = page == ui->tsImpDeclaracaoParcialProf ? PrintTab::PartialDeclaration
                         : page == ui->tsImpLivroRegistro       ? PrintTab::RegistryBook
                         : page == ui->tsDeclaraMatricula       ? PrintTab::EnrolmentDeclaration
                                                                : PrintTab::Certificate;
    // The three radio choices are passed whichever sub-tab is active; documentFor() decides which
    // of them matter.
    return documentFor(tab, ui->rbVersoCertificado->isChecked(), ui->rbRegistroVerso->isChecked(),
                       ui->rbFrenteVersoCertificado->isChecked());
}

} // namespace vellacor
