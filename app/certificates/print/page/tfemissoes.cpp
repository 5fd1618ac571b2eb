#include "tfemissoes.h"

#include "ui_tfemissoes.h"

#include "dberror.h"
#include "desk.h"
#include "prompter.h"
#include "verificationcode.h"

namespace vellacor {
namespace {

QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString moment(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

TfEmissoes::TfEmissoes(const Desk &desk, const QString &registration, const QString &year, const QString &name,
                       QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfEmissoes>()), m_desk(desk), m_register(desk.connectionName()),
      m_registration(registration), m_year(year)
{
    ui->setupUi(this);
    ui->lbCandidato->setText(QStringLiteral("%1 — inscrição %2 — %3").arg(name, registration, year));
    ui->lbMotivo->setEnabled(desk.isAdministrator());
    ui->edMotivo->setEnabled(desk.isAdministrator());
    connect(ui->btCancelarEmissao, &QPushButton::clicked, this, &TfEmissoes::btCancelarEmissaoClick);
    connect(ui->btFechar, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->edMotivo, &QLineEdit::textChanged, this, &TfEmissoes::updateCancelButton);
    connect(ui->twEmissoes, &QTableWidget::itemSelectionChanged, this, &TfEmissoes::updateCancelButton);
    showPrints();
}

TfEmissoes::~TfEmissoes() = default;

void TfEmissoes::showPrints()
{
    try {
        m_prints = m_register.forCandidate(m_registration, m_year, m_desk.campusCode());
    } catch (const DbError &e) {
        prompter().error(e.message());
        m_prints.clear();
    }
    QTableWidget *t = ui->twEmissoes;
    t->setRowCount(int(m_prints.size()));
    for (int row = 0; row < m_prints.size(); ++row) {
        const verification::PrintRecord &p = m_prints[row];
        const QString state = p.cancelled()
                                  ? QStringLiteral("Cancelada em %1: %2").arg(moment(p.cancelledAt), p.cancelReason)
                                  : QStringLiteral("Válida");
        const QStringList texts{verification::grouped(p.code), p.document, p.copy, moment(p.printedAt),
                                QString::number(p.user), p.workstation, state};
        for (int col = 0; col < texts.size(); ++col)
            t->setItem(row, col, cell(texts[col]));
    }
    t->resizeColumnsToContents();
    updateCancelButton();
}

void TfEmissoes::updateCancelButton()
{
    const int row = ui->twEmissoes->currentRow();
    const bool selectedValid = ui->twEmissoes->selectionModel()->hasSelection() && row >= 0 &&
                               row < m_prints.size() && !m_prints[row].cancelled();
    ui->btCancelarEmissao->setEnabled(m_desk.isAdministrator() && selectedValid &&
                                      !ui->edMotivo->text().trimmed().isEmpty());
}

void TfEmissoes::btCancelarEmissaoClick()
{
    const int row = ui->twEmissoes->currentRow();
    if (!m_desk.isAdministrator() || row < 0 || row >= m_prints.size())
        return;
    const verification::PrintRecord &p = m_prints[row];
    if (!prompter().confirm(QStringLiteral("Cancelar a emissão %1 (%2)?\r\nO documento deixará de ser válido na verificação.")
                                .arg(verification::grouped(p.code), p.document)))
        return;
    try {
        m_register.cancel(p.code, ui->edMotivo->text());
        ui->edMotivo->clear();
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
    showPrints();
}

} // namespace vellacor
