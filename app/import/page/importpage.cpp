#include "importpage.h"

#include "ui_importpage.h"

#include "candidategrid.h"
#include "certificatedataset.h"
#include "datasetmodel.h"
#include "desk.h"
#include "importprogress.h"
#include "prompter.h"
#include "resultsline.h"

#include <QCoreApplication>

namespace vellacor {

ResultsImporter::ReimportAnswer ReimportBox::ask(const QString &name, const QString &registrationNumber)
{
    using Answer = ResultsImporter::ReimportAnswer;
    return Answer(prompter().ask(reimportQuestion(name, registrationNumber), ResultsImporter::reimportButtons(),
                                 int(Answer::No)));
}

ImportPage::ImportPage(Desk &desk, QWidget *parent) : QWidget(parent), ui(new Ui::ImportPage), m_desk(desk)
{
    ui->setupUi(this);
    // The same columns as the other candidate grids, without the year the import is for.
    m_model = bindGrid(ui->dbgCertificados, &m_desk.certificates()->dataset(),
                       candidateGridColumns().mid(1));
    connect(ui->sbImportar, &QPushButton::clicked, this, &ImportPage::sbImportarClick);
    connect(ui->sbSair, &QPushButton::clicked, this, &ImportPage::quitRequested);
}

ImportPage::~ImportPage()
{
    delete ui;
}

QString ImportPage::encodingText(const QString &encodingName)
{
    return QStringLiteral("Arquivo lido como %1").arg(encodingName);
}

void ImportPage::sbImportarClick()
{
    // The box's text with its blank places, as typed.
    const QString year = ui->meAnoCertificado->displayText();
    if (!ResultsImporter::isYearGiven(year)) {
        prompter().notice(ResultsImporter::missingYearMessage());
        ui->meAnoCertificado->setFocus();
        return;
    }
    ui->MemoLinhasErro->clear();
    ui->lbCodificacao->clear();

    // The results file to import.
    const QString path = prompter().openFile(QStringLiteral("resultados"), ResultsImporter::fileFilters(),
                                             ResultsImporter::defaultSuffix());
    if (path.isEmpty())
        return;
    QCoreApplication::processEvents();  // redraw where the dialog stood

    ResultsImporter importer(*m_desk.certificates());
    ReimportBox question;
    importer.setQuestion(&question);
    // "Simular (não grava)": every check of the import, the error list, a summary, nothing saved.
    importer.setDryRun(ui->ckSimular->isChecked());
    // Not modal, so the main window can still be closed (it asks whether to
    // stop); the main window keeps its pages disabled while the run lasts.
    ImportProgress progress(window());
    connect(&importer, &ResultsImporter::errorLine, ui->MemoLinhasErro, &QPlainTextEdit::appendPlainText);
    connect(&importer, &ResultsImporter::progressed, &progress, &ImportProgress::showCounts);
    connect(&importer, &ResultsImporter::aboutToAsk, &progress, &ImportProgress::showCountsNow);
    connect(&importer, &ResultsImporter::encodingFound, ui->lbCodificacao, [this](const QString &name) {
        ui->lbCodificacao->setText(encodingText(name));
    });
    connect(&progress, &ImportProgress::cancelRequested, &importer, &ResultsImporter::requestCancel);
    progress.show();

    m_importer = &importer;
    emit importStarted();
    const ResultsImporter::Outcome outcome = importer.importFile(path, year);
    m_importer = nullptr;
    progress.hide();
    emit importFinished();
    // What the run did, as the command line's summary says it, and where the
    // rejected lines are listed (the error list's title, without its colon).
    QString listName = ui->gbLinhasErro->title();
    if (listName.endsWith(u':'))
        listName.chop(1);
    switch (outcome) {
    case ResultsImporter::Outcome::FileNotOpened:
    case ResultsImporter::Outcome::FileRefused:
        if (importer.stoppedAtLine() == 0) {
            prompter().error(importer.error());
            break;
        }
        [[fallthrough]];
    case ResultsImporter::Outcome::Aborted:
        prompter().error(importer.error() + QStringLiteral("\n\n") + importer.endOfRunText(listName));
        break;
    case ResultsImporter::Outcome::Completed:
    case ResultsImporter::Outcome::Cancelled:
    case ResultsImporter::Outcome::SaveFailed:
    case ResultsImporter::Outcome::Stopped:
        prompter().information(importer.endOfRunText(listName));
        break;
    }
}

void ImportPage::stopImport()
{
    if (m_importer)
        m_importer->requestCancel();
}

} // namespace vellacor
