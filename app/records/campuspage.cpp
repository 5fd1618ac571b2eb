/*
 * Shows the current campus record in bound boxes and writes it back on request. The constructor
 * ties each box to a column of the desk's campus dataset, and sbGravarUnidadeClick() moves pending
 * box text into the record, posts it and has the desk reopen it. The group title follows the
 * dataset's opened and closed signals, so a reopen refreshes it too. The coordinator's title is
 * not a column: it goes straight to the desk.
 */
#include "campuspage.h"
#include "ui_campuspage.h"

#include "databinder.h"
#include "dataset.h"
#include "desk.h"
#include "pagemessages.h"
#include "prompter.h"
#include "valuelists.h"
#include "waitcursor.h"

namespace vellacor {

CampusPage::CampusPage(Desk &desk, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::CampusPage>()), m_desk(desk)
{
    ui->setupUi(this);
    ui->DBCBEstado->addItems(valuelists::stateCodes());
    ui->cbCargoCoordenador->addItems(valuelists::coordinatorTitles());
    ui->cbCargoCoordenador->setCurrentIndex(0);
    // Passed on by hand because the signal is connected only afterwards; the handler below sees
    // later changes alone.
    m_desk.setCoordinatorTitle(ui->cbCargoCoordenador->currentText());
    connect(ui->cbCargoCoordenador, &QComboBox::currentTextChanged, this,
            [this](const QString &title) { m_desk.setCoordinatorTitle(title); });

    m_binder = new DataBinder(desk.campus(), false, this);
    m_binder->bind(ui->DBETelefone, "TELEFONE");
    m_binder->bind(ui->DBEEndereco, "ENDERECO");
    m_binder->bind(ui->DBEBairro, "BAIRRO");
    m_binder->bind(ui->DBEComplemento, "COMPLEMENTO");
    m_binder->bind(ui->DBECidade, "CIDADE");
    m_binder->bind(ui->DBCBEstado, "ESTADO");
    m_binder->bind(ui->DBECep, "CEP");
    m_binder->bind(ui->DBENomeDiretor, "NOME_DIRETOR_GERAL");
    m_binder->bind(ui->DBEPortariaDiretor, "PORTARIA_DIRETOR_GERAL");
    m_binder->bind(ui->DBECargoDirecao, "CARGO_DIRECAO");
    m_binder->bind(ui->DBENomeCoordenador, "NOME_COORDENADOR_REG_ACAD");
    m_binder->bind(ui->DBEPortariaCoordenador, "PORTARIA_COORDENADOR_REG_ACAD");

    // The group is titled with the SIGLA of whichever campus record is open.
    connect(desk.campus(), &Dataset::opened, this, &CampusPage::showCampusTitle);
    connect(desk.campus(), &Dataset::closed, this, &CampusPage::showCampusTitle);
    // The record may already be open by now, in which case its signal has passed.
    showCampusTitle();

    connect(ui->sbGravarUnidade, &QPushButton::clicked, this, &CampusPage::sbGravarUnidadeClick);
    connect(ui->sbSairUnidade, &QPushButton::clicked, this, &CampusPage::quitRequested);
}

// Defined here because unique_ptr needs the complete Ui type, which the header only declares.
CampusPage::~CampusPage() = default;

void CampusPage::showCampusTitle()
{
    const Dataset &record = *m_desk.campus();
    const QString sigla = record.isOpen() && !record.isEmpty() ? record.value("SIGLA").toString() : QString();
    ui->gbUnidade->setTitle(QStringLiteral("Dados do") + sigla);
}

void CampusPage::sbGravarUnidadeClick()
{
    Dataset &record = *m_desk.campus();
    // Taken before the post: a failed reopen leaves no record to name.
    const QString sigla = record.isOpen() && !record.isEmpty() ? record.value("SIGLA").toString() : QString();
    try {
        WaitCursor wait;
        m_binder->commitPending();
        if (record.isEditing())
            record.post();
        // Runs even when there was nothing to post; a DbError from the steps above skips it.
        m_desk.reopenCampusRecord();
    } catch (const DbError &e) {
        prompter().error(saveFailedMessage(QStringLiteral("os Dados do ") + sigla, e.message()));
    }
}

} // namespace vellacor
