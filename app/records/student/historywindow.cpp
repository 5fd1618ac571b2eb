/*
 * Lists the recorded changes of one candidate in a read-only table. The constructor builds a
 * filter from registration, year and campus over two tables and hands it to showChanges(), which
 * reads the changes once and fills a row for each. The list is not refreshed while the dialog
 * stays open.
 */
#include "historywindow.h"

#include "ui_historywindow.h"

#include "dberror.h"
#include "prompter.h"

namespace vellacor {
namespace {

// Puts a text of several lines on one: "a\nb" shows as "a / b", while the tooltip keeps the line
// break. Leaving out ItemIsEditable makes the cell read-only. The table takes ownership of the
// item through setItem().
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(QString(text).replace(QLatin1Char('\n'), QLatin1String(" / ")));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text);
    return item;
}

} // namespace

HistoryWindow::HistoryWindow(const QString &connectionName, const QString &registration, const QString &year,
                             int campus, const QString &name, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::HistoryWindow>())
{
    ui->setupUi(this);
    // One arg() call fills all three places in a single pass, so a "%2" inside a name stays as
    // text.
    ui->lbCandidato->setText(QStringLiteral("%1 — inscrição %2 — %3").arg(name, registration, year));
    connect(ui->btFechar, &QPushButton::clicked, this, &QDialog::accept);
    showChanges(connectionName, {.registration = registration, .year = year, .campus = campus,
                                 .tables = {QStringLiteral("ENEM_CERTIFICADO"), QStringLiteral("ENEM_EMISSOES")}});
}

HistoryWindow::~HistoryWindow() = default;

QString HistoryWindow::whatText(const history::Change &change)
{
    return QStringLiteral("%1 (%2): %3").arg(history::actionLabel(change.action), history::tableLabel(change.table), change.column);
}

void HistoryWindow::showChanges(const QString &connectionName, const history::Filter &filter)
{
    QList<history::Change> changes;
    try {
        changes = history::changes(connectionName, filter);
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
    QTableWidget *t = ui->twHistorico;
    // The rows must exist before setItem() can fill them.
    t->setRowCount(int(changes.size()));
    for (int row = 0; row < changes.size(); ++row) {
        const history::Change &c = changes[row];
        // The order here is the column order of the table. A change without a user is shown as
        // made by the database itself.
        const QStringList texts{c.moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                c.user.isEmpty() ? QStringLiteral("(banco de dados)") : c.user, c.workstation,
                                whatText(c), history::displayText(c, c.before), history::displayText(c, c.after)};
        for (int col = 0; col < texts.size(); ++col)
            t->setItem(row, col, cell(texts[col]));
    }
    t->resizeColumnsToContents();
    ui->lbTotal->setText(changes.isEmpty() ? QStringLiteral("Nenhuma alteração registrada.")
                                           : QStringLiteral("%1 valores alterados.").arg(changes.size()));
}

} // namespace vellacor
