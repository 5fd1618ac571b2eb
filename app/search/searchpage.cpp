/*
 * Fills the campus and year boxes from two datasets and reports what is chosen in them. Each open
 * call runs its list's statement and then copies the rows into the box. The campus dataset's
 * current row follows the box, which works because both hold the campuses in the same order.
 */
#include "searchpage.h"
#include "ui_searchpage.h"

#include "dataset.h"
#include "desk.h"
#include "searchlists.h"

namespace vellacor {

SearchPage::SearchPage(Desk &desk, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::SearchPage>()), m_desk(desk),
      m_campusList(std::make_unique<Dataset>(desk.connectionName)),
      m_yearList(std::make_unique<Dataset>(desk.connectionName))
{
    ui->setupUi(this);
    m_campusList->setObjectName("QryCampus");
    m_campusList->setSql(search::campusListStatement(m_campusList->dialect()));
    m_yearList->setObjectName("QryAno");
    m_yearList->setSql(search::yearListStatement(m_yearList->dialect()));
    // An index is taken as a row number only while the list is open and has that row; this also
    // passes over -1, the index of an empty box.
    connect(ui->cbUnidade, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_campusList->isOpen() && index >= 0 && index < m_campusList->rowCount())
            m_campusList->setCurrentRow(index);
    });
}

SearchPage::~SearchPage() = default;

void SearchPage::openCampusList()
{
    m_campusList->open();
    fillCampusChoice();
    // The entry for all campuses is found by its key, wherever the sorting put it.
    const int all = ui->cbUnidade->findData(search::allCampuses);
    ui->cbUnidade->setCurrentIndex(all);
}

void SearchPage::openYearList()
{
    // A second call leaves the box alone, and with it the year already chosen.
    if (m_yearList->isOpen())
        return;
    m_yearList->open();
    fillYearChoice();
}

void SearchPage::selectAllYears()
{
    // If the list has no such entry, for instance before it is opened, the text is set directly;
    // an editable box accepts that.
    const int at = ui->cbAno->findText(QString::fromLatin1(search::allYearsText));
    if (at >= 0)
        ui->cbAno->setCurrentIndex(at);
    else
        ui->cbAno->setCurrentText(QString::fromLatin1(search::allYearsText));
}

int SearchPage::chosenCampus() const
{
    const QVariant key = ui->cbUnidade->currentData();
    // Without a selection there is no key, and toInt() would give 0 instead of the value for all
    // campuses.
    return key.isValid() ? key.toInt() : search::allCampuses;
}

QString SearchPage::chosenYear() const
{
    return ui->cbAno->currentText();
}

void SearchPage::closeLists()
{
    m_campusList->close();
    m_yearList->close();
}

void SearchPage::fillCampusChoice()
{
    // Keeps the index changes of clearing and filling from reaching the handler that moves the
    // dataset's current row.
    QSignalBlocker block(ui->cbUnidade);
    ui->cbUnidade->clear();
    for (int row = 0; row < m_campusList->rowCount(); ++row)
        ui->cbUnidade->addItem(m_campusList->valueAt(row, 1).toString(), m_campusList->valueAt(row, 0).toInt());
}

void SearchPage::fillYearChoice()
{
    ui->cbAno->clear();
    for (int row = 0; row < m_yearList->rowCount(); ++row)
        ui->cbAno->addItem(m_yearList->valueAt(row, 0).toString());
}

} // namespace vellacor
