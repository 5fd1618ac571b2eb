#include "observationspage.h"
#include "ui_observationspage.h"

#include "databinder.h"
#include "datasetmodel.h"
#include "dataset.h"
#include "desk.h"
#include "pagemessages.h"
#include "prompter.h"
#include "waitcursor.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace vellacor {

ObservationsPage::ObservationsPage(Desk &desk, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ObservationsPage>()), m_desk(desk)
{
    ui->setupUi(this);
    bindGrid(ui->DBGridObservacoes, desk.observations(), {{"ANO", "ANO", 0}});
    ui->DBGridObservacoes->horizontalHeader()->setStretchLastSection(true);

    // The read-only memo shows the selected year; the edit boxes change the
    // row only in the edit arrangement, where the row is being edited.
    auto *reader = new DataBinder(desk.observations(), false, this);
    reader->bind(ui->DBMObservacoes, "OBSERVACOES");
    m_binder = new DataBinder(desk.observations(), false, this);
    m_binder->bind(ui->DBEAno, "ANO");
    m_binder->bind(ui->DBMObservacaoEdicao, "OBSERVACOES");

    connect(ui->BtnNovo, &QPushButton::clicked, this, &ObservationsPage::BtnNovoClick);
    connect(ui->BtnEditar, &QPushButton::clicked, this, &ObservationsPage::BtnEditarClick);
    connect(ui->sbGravarObservacao, &QPushButton::clicked, this, &ObservationsPage::sbGravarObservacaoClick);
    connect(ui->sbSairObservacao, &QPushButton::clicked, this, &ObservationsPage::quitRequested);
    showBrowseArrangement();
}

ObservationsPage::~ObservationsPage() = default;

void ObservationsPage::setEditingAllowed(bool allowed)
{
    ui->BtnNovo->setEnabled(allowed);
    ui->BtnEditar->setEnabled(allowed);
}

void ObservationsPage::BtnNovoClick()
{
    Dataset &obs = *m_desk.observations();
    // A second guard behind the disabled button: only profile "A" edits.
    if (!m_desk.isAdministrator() || !obs.isOpen() || obs.isEditing())
        return;
    obs.insert();
    showEditArrangement();
}

void ObservationsPage::BtnEditarClick()
{
    Dataset &obs = *m_desk.observations();
    if (!m_desk.isAdministrator() || !obs.isOpen() || obs.isEmpty() || obs.isEditing())
        return;
    obs.edit();
    showEditArrangement();
}

void ObservationsPage::sbGravarObservacaoClick()
{
    Dataset &obs = *m_desk.observations();
    try {
        WaitCursor wait;
        m_binder->commitPending();
        obs.post();
    } catch (const DbError &e) {
        // The change stays on screen, to be saved again or abandoned with Esc.
        prompter().error(saveFailedMessage(QStringLiteral("Dados da Observãção"), e.message()));
        return;
    }
    prompter().information(QStringLiteral("Gravação dos dados da observação bem sucedida!"));
    showBrowseArrangement();
}

void ObservationsPage::abandonChange()
{
    Dataset &obs = *m_desk.observations();
    if (!obs.isEditing())
        return;
    obs.cancel();
    showBrowseArrangement();
}

void ObservationsPage::keyPressEvent(QKeyEvent *event)
{
    // Esc from any box of the page (they leave the key to their parent).
    if (event->key() == Qt::Key_Escape && m_desk.observations()->isEditing()) {
        abandonChange();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ObservationsPage::showEditArrangement()
{
    ui->gbDadosObservacao->setEnabled(true);
    ui->BtnEditar->setEnabled(false);
    ui->BtnNovo->setEnabled(false);
    ui->sbGravarObservacao->setEnabled(true);
    ui->DBGridObservacoes->setEnabled(false);  // the row being edited stays current
    ui->DBEAno->setFocus();
}

void ObservationsPage::showBrowseArrangement()
{
    ui->gbDadosObservacao->setEnabled(false);
    setEditingAllowed(m_desk.isAdministrator());
    ui->sbGravarObservacao->setEnabled(false);
    ui->DBGridObservacoes->setEnabled(true);
}

} // namespace vellacor
