/*
 * Runs the import of a results file from the tab: it checks the year, asks for the file, then lets
 * a ResultsImporter work while a progress window shows the counts. The grid and the importer share
 * the desk's certificate dataset, so the grid is bound to the same rows the import works on.
 * Rejected lines, counts and the cancel request travel by signals, which must be connected before
 * the run starts.
 */
#include "importpage.h"

#include "ui_importpage.h"

#include "certificatedataset.h"
#include "datasetmodel.h"
#include "desk.h"
#include "importprogress.h"
#include "prompter.h"
#include "resultsimporter.h"

#include <QCoreApplication>

namespace vellacor {

ImportPage::ImportPage(Desk &desk, QWidget *parent) : QWidget(parent), ui(new Ui::ImportPage), m_desk(desk)
{
    ui->setupUi(this);
    m_model = bindGrid(ui->dbgCertificados, &m_desk.certificates->dataset(),
                       {{QStringLiteral("NUM_INSCRICAO"), QStringLiteral("N° Inscrição")},
                        {QStringLiteral("DOCUMENTO"), QStringLiteral("Documento")},
                        {QStringLiteral("ORGAOEMISSOR"), QStringLiteral("Órgão Emissor")},
                        {QStringLiteral("NOME_INTERESSADO"), QStringLiteral("Nome do Interessado")},
                        {QStringLiteral("CPF"), QStringLiteral("CPF")},
                        {QStringLiteral("DT_NASC"), QStringLiteral("Dt.Nasc.")},
                        {QStringLiteral("CIDADENASC"), QStringLiteral("Cidade Nascimento")},
                        {QStringLiteral("ESTADONASC"), QStringLiteral("UF")},
                        {QStringLiteral("NOTA_1"), QStringLiteral("NOTA 1")},
                        {QStringLiteral("NOTA_2"), QStringLiteral("NOTA 2")},
                        {QStringLiteral("NOTA_3"), QStringLiteral("NOTA 3")},
                        {QStringLiteral("NOTA_4"), QStringLiteral("NOTA 4")},
                        {QStringLiteral("NOTA_5"), QStringLiteral("NOTA 5")}});
    connect(ui->sbImportar, &QPushButton::clicked, this, &ImportPage::sbImportarClick);
    // The button only passes the wish on; closing is left to whoever is connected to
    // quitRequested().
    connect(ui->sbSair, &QPushButton::clicked, this, &ImportPage::quitRequested);
}

ImportPage::~ImportPage()
{
    // Frees only the struct of pointers; the widgets it points to are children of this page and go
    // with it.
    delete ui;
}

void ImportPage::sbImportarClick()
{
    // The box's text with its blank places, as typed.
    const QString year = ui->meAnoCertificado->displayText();
    // Checked before the file dialog, so nobody picks a file for a run that cannot start. The
    // focus goes back to the year box.
    if (!ResultsImporter::isYearGiven(year)) {
        prompter().notice(ResultsImporter::missingYearMessage());
        ui->meAnoCertificado->setFocus();
        return;
    }
    // Cleared before the dialog opens, so backing out of it also leaves the list empty.
    ui->MemoLinhasErro->clear();

    // OpenDialog1
    const QString path = prompter().openFile(ResultsImporter::fileFilters(), ResultsImporter::defaultSuffix());
    if (path.isEmpty())
        return;
    QCoreApplication::processEvents();  // redraw where the dialog stood

    // Importer and progress window live on the stack, so their connections end with this method.
    ResultsImporter importer(*m_desk.certificates);
    ImportProgress progress(this);
    connect(&importer, &ResultsImporter::errorLine, ui->MemoLinhasErro, &QPlainTextEdit::appendPlainText);
    connect(&importer, &ResultsImporter::progressed, &progress, &ImportProgress::showCounts);
    connect(&progress, &ImportProgress::cancelRequested, &importer, &ResultsImporter::requestCancel);
    progress.show();
    // Comes last because returning from here destroys both objects; anything that needs the
    // importer's results has to stand before the closing brace.
    importer.importFile(path, year);
}

} // namespace vellacor
