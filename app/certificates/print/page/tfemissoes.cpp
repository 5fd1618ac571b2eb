/*
 * Shows the recorded prints of certificates in a dialog, finds one by its verification code and
 * lets an administrator cancel it with a reason. The table mirrors m_prints row for row, so each
 * change to that list is followed by fillTable(), and a row number can index the list directly.
 * m_foundCode decides what a reload shows: once a code has been found, that single print replaces
 * the candidate's list. Changes of selection or reason, and each refill, pass through
 * updateCancelButton(), whose result the cancel handler relies on.
 */
#include "tfemissoes.h"

#include "ui_tfemissoes.h"

#include "dberror.h"
#include "desk.h"
#include "prompter.h"
#include "verificationcode.h"

namespace vellacor {
namespace {

// Leaving out Qt::ItemIsEditable makes the cell read-only while it can still be selected. The
// table takes ownership of the item in setItem(), so callers must not delete it.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

// MM is the month and mm the minutes: 5 March 2024 at 14:07 gives "05/03/2024 14:07". An invalid
// date gives an empty string.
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
    ui->lbMotivo->setEnabled(desk.isAdministrator());
    ui->edMotivo->setEnabled(desk.isAdministrator());
    connect(ui->btLocalizar, &QPushButton::clicked, this, &TfEmissoes::btLocalizarClick);
    connect(ui->edCodigo, &QLineEdit::returnPressed, this, &TfEmissoes::btLocalizarClick);
    connect(ui->btCancelarEmissao, &QPushButton::clicked, this, &TfEmissoes::btCancelarEmissaoClick);
    connect(ui->btFechar, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->edMotivo, &QLineEdit::textChanged, this, &TfEmissoes::updateCancelButton);
    connect(ui->twEmissoes, &QTableWidget::itemSelectionChanged, this, &TfEmissoes::updateCancelButton);
    // Without a registration the dialog starts as a bare code search, and the showPrints() call
    // below has nothing to query, so the table starts empty.
    if (registration.isEmpty()) {
        ui->lbCandidato->setText(QStringLiteral("Digite ou leia com o leitor o código impresso na folha."));
        ui->edCodigo->setFocus();
    } else {
        showCandidate(name, registration, year);
    }
    showPrints();
}

// Defaulted here because unique_ptr needs the complete Ui::TfEmissoes to delete it, and
// ui_tfemissoes.h is included above.
TfEmissoes::~TfEmissoes() = default;

void TfEmissoes::showCandidate(const QString &name, const QString &registration, const QString &year,
                               const QString &campus)
{
    // The three-argument arg() substitutes in one pass, so a name that contains "%2" is left as it
    // is.
    QString text = QStringLiteral("%1 — inscrição %2 — %3").arg(name, registration, year);
    if (!campus.isEmpty())
        text += QStringLiteral(" — ") + campus;
    ui->lbCandidato->setText(text);
}

void TfEmissoes::showPrints()
{
    try {
        // The found code takes precedence over the registration given at opening. A database error
        // empties the list, so old rows don't remain on screen as if current.
        if (!m_foundCode.isEmpty()) {
            const std::optional<verification::PrintRecord> found = m_register.find(m_foundCode);
            m_prints = found ? QList<verification::PrintRecord>{*found} : QList<verification::PrintRecord>{};
        } else if (!m_registration.isEmpty()) {
            m_prints = m_register.forCandidate(m_registration, m_year, m_desk.campusCode());
        }
    } catch (const DbError &e) {
        prompter().error(e.message());
        m_prints.clear();
    }
    fillTable();
}

void TfEmissoes::fillTable()
{
    QTableWidget *t = ui->twEmissoes;
    t->setRowCount(int(m_prints.size()));
    for (int row = 0; row < m_prints.size(); ++row) {
        const verification::PrintRecord &p = m_prints[row];
        // The state beside the code, short enough to read without scrolling.
        const QString state = p.cancelled() ? QStringLiteral("Cancelada em ") + moment(p.cancelledAt)
                                            : QStringLiteral("Válida");
        // The position in this list is the column number, so the order must match the columns of
        // the form.
        const QStringList texts{verification::grouped(p.code), state, p.document, p.copy, p.issueDate,
                                moment(p.printedAt), QString::number(p.user), p.workstation, p.cancelReason};
        for (int col = 0; col < texts.size(); ++col)
            t->setItem(row, col, cell(texts[col]));
    }
    t->resizeColumnsToContents();
    // A refill can change a record without changing the selection, as after a cancellation, and
    // then no selection signal would update the button.
    updateCancelButton();
}

void TfEmissoes::btLocalizarClick()
{
    const verification::ParsedCode typed = verification::parse(ui->edCodigo->text());
    if (typed.check != verification::CodeCheck::Valid) {
        prompter().notice(verification::codeCheckMessage(typed.check));
        return;
    }
    std::optional<verification::PrintRecord> found;
    try {
        found = m_register.find(typed.code);
    } catch (const DbError &e) {
        prompter().error(e.message());
        return;
    }
    if (!found) {
        prompter().notice(QStringLiteral("Nenhuma emissão tem o código %1.").arg(verification::grouped(typed.code)));
        return;
    }
    // Set after every check has passed, so a mistyped or unknown code leaves the previous list and
    // its reload source untouched.
    m_foundCode = typed.code;
    // The campus name is added when the print belongs to another campus; this search is not
    // limited to the desk's own.
    showCandidate(found->printedName, found->registration, found->year,
                  found->campus == m_desk.campusCode() ? QString() : found->campusName);
    m_prints = {*found};
    fillTable();
    ui->twEmissoes->selectRow(0);
}

void TfEmissoes::updateCancelButton()
{
    // The current row can outlive the selection, hence the hasSelection() test. The bounds test
    // covers signals sent while the table still has more rows than the new m_prints.
    const int row = ui->twEmissoes->currentRow();
    // Only the campus's own prints: another campus cancels its own sheets.
    const bool selectedValid = ui->twEmissoes->selectionModel()->hasSelection() && row >= 0 &&
                               row < m_prints.size() && !m_prints[row].cancelled() &&
                               m_prints[row].campus == m_desk.campusCode();
    ui->btCancelarEmissao->setEnabled(m_desk.isAdministrator() && selectedValid &&
                                      !ui->edMotivo->text().trimmed().isEmpty());
}

void TfEmissoes::btCancelarEmissaoClick()
{
    const int row = ui->twEmissoes->currentRow();
    // The enabled state already combines administrator, campus, validity and reason, so those
    // rules are not repeated here.
    if (!ui->btCancelarEmissao->isEnabled() || row < 0 || row >= m_prints.size())
        return;
    const verification::PrintRecord &p = m_prints[row];
    if (!prompter().confirm(QStringLiteral("Cancelar a emissão %1 (%2)?\r\nO documento deixará de ser válido na verificação.")
                                .arg(verification::grouped(p.code), p.document)))
        return;
    try {
        // If cancel() throws, clear() is skipped and the typed reason stays for another attempt.
        // The reload below runs in both cases, and p must not be used after it because m_prints is
        // replaced.
        m_register.cancel(p.code, ui->edMotivo->text());
        ui->edMotivo->clear();
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
    showPrints();
}

} // namespace vellacor
