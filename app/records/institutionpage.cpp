/*
 * Edits the institution record in bound boxes and saves it in place. The boxes write into a
 * dataset that is already being edited, so the save must leave it in that state again for the next
 * change. Box text travels through m_binder to the record and from there to the database, and a
 * DbError on the way ends in an error message instead of the success notice.
 */
#include "institutionpage.h"
#include "ui_institutionpage.h"

#include "databinder.h"
#include "dataset.h"
#include "desk.h"
#include "pagemessages.h"
#include "prompter.h"
#include "valuelists.h"
#include "waitcursor.h"

namespace vellacor {

InstitutionPage::InstitutionPage(Desk &desk, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::InstitutionPage>()), m_desk(desk)
{
    ui->setupUi(this);
    ui->DBCBSexoReitor->addItems(valuelists::sexes());
    ui->DBCBSexoReitorExercicio->addItems(valuelists::sexes());

    // Not auto-editing: the main window holds the record in edit or insert state.
    m_binder = new DataBinder(desk.institution(), false, this);
    // The list order sets the column: index 0 binds DES_AREA_1 and index 4 binds DES_AREA_5.
    const QList<QLineEdit *> areas{ui->DBEArea1, ui->DBEArea2, ui->DBEArea3, ui->DBEArea4, ui->DBEArea5};
    for (int i = 0; i < areas.size(); ++i)
        m_binder->bind(areas[i], QStringLiteral("DES_AREA_%1").arg(i + 1));
    m_binder->bind(ui->DBCBSexoReitor, "SEXO_REITOR");
    m_binder->bind(ui->DBENomeReitor, "NOME_REITOR");
    m_binder->bind(ui->DBEPortariaReitor, "PORTARIA_REITOR");
    m_binder->bind(ui->DBCBSexoReitorExercicio, "SEXO_REITOR_EXERCICIO");
    m_binder->bind(ui->DBENomeReitorExercicio, "NOME_REITOR_EXERCICIO");
    m_binder->bind(ui->DBEPortariaReitorExercicio, "PORTARIA_REITOR_EXERCICIO");
    m_binder->bind(ui->DBMRegistros, "REGISTROS");
    ui->DBMRegistros->setReadOnly(true);  // the template is kept in the database only

    connect(ui->sbGravarDadosGerais, &QPushButton::clicked, this, &InstitutionPage::sbGravarDadosGeraisClick);
    connect(ui->sbSairDadosGerais, &QPushButton::clicked, this, &InstitutionPage::quitRequested);
}

InstitutionPage::~InstitutionPage() = default;

void InstitutionPage::sbGravarDadosGeraisClick()
{
    Dataset &record = *m_desk.institution();
    try {
        WaitCursor wait;
        // Brings in text still waiting in a box; after the post it would miss this save.
        m_binder->commitPending();
        record.post();
        // The binder does not start editing by itself, so without this the boxes could not change
        // the record after a save.
        record.edit();
    } catch (const DbError &e) {
        prompter().error(saveFailedMessage(QStringLiteral("Áreas de Conhecimento"), e.message()));
        return;
    }
    prompter().information(QStringLiteral("Gravação dos dados do certificado bem sucedida!"));
}

} // namespace vellacor
