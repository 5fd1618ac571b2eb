/*
 * Reads the campuses once into a combo box, acronym as text and code as item data, and runs it as
 * a modal dialog. pickCampus waits in exec(), then asks chosenCampus while the widgets still
 * exist. The OK button and the Enter key both end in btnOKClick.
 */
#include "tform_mudarunidade.h"
#include "ui_tform_mudarunidade.h"

#include "connection.h"
#include "dataset.h"

#include <QKeyEvent>

namespace vellacor {

TForm_MudarUnidade::TForm_MudarUnidade(const DatabaseSettings &settings, int currentCampus, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TForm_MudarUnidade>())
{
    ui->setupUi(this);
    setFixedSize(size());
    m_connection = std::make_unique<Connection>(settings, QStringLiteral("TForm_MudarUnidade"));
    m_campuses = std::make_unique<Dataset>(m_connection->name());
    m_campuses->setSql(QStringLiteral("SELECT CODUNIDADE, SIGLA FROM DOLM_UNIDADES ORDER BY CODUNIDADE"));
    m_campuses->open();

    for (int row = 0; row < m_campuses->rowCount(); ++row)
        ui->DBLookupComboBoxUnidades->addItem(m_campuses->valueAt(row, 1).toString(),
                                              m_campuses->valueAt(row, 0).toInt());
    // A code not in the list gives -1, which leaves the box without a selection: with campuses 1,
    // 2 and 5 and current campus 0, chosenCampus falls back to 0.
    const int at = ui->DBLookupComboBoxUnidades->findData(currentCampus);
    ui->DBLookupComboBoxUnidades->setCurrentIndex(at);
    ui->DBLookupComboBoxUnidades->installEventFilter(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &TForm_MudarUnidade::btnOKClick);
    m_currentCampus = currentCampus;
}

TForm_MudarUnidade::~TForm_MudarUnidade()
{
    m_campuses.reset();  // the list goes before its connection
    m_connection.reset();
}

int TForm_MudarUnidade::chosenCampus() const
{
    const QVariant key = ui->DBLookupComboBoxUnidades->currentData();
    return key.isValid() ? key.toInt() : m_currentCampus;
}

void TForm_MudarUnidade::btnOKClick()
{
    accept();
}

bool TForm_MudarUnidade::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->DBLookupComboBoxUnidades && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return is the main key, Enter the keypad's; other keys go on to the box, so the arrows
        // still move through the list.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnOKClick();
            return true;  // consumed
        }
    }
    return QDialog::eventFilter(watched, event);
}

int pickCampus(const DatabaseSettings &settings, int currentCampus, QWidget *parent)
{
    TForm_MudarUnidade picker(settings, currentCampus, parent);
    // The result of exec() is not consulted: the row shown at closing counts, however the dialog
    // ended.
    picker.exec();
    return picker.chosenCampus();
}

} // namespace vellacor
