/*
 * Runs the search chosen on the tab and hands its result to the grid, the print preview and the
 * export. A click on the search button opens the row window, stores the full statement in m_result
 * unopened, resets the model and, when the first block may not hold everything, posts an event to
 * the page itself that counts the rows later. Printing and exporting open m_result on demand, so
 * their rows are those of the last search that ran, whatever the controls say by then. The model
 * mirrors the window and must be reset whenever the window opens or closes.
 */
#include "searchpage.h"
#include "ui_searchpage.h"

#include "datasetmodel.h"
#include "dberror.h"
#include "desk.h"
#include "pagemessages.h"
#include "prompter.h"
#include "listing.h"
#include "reportpreview.h"
#include "resultmodel.h"
#include "waitcursor.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QCoreApplication>
#include <memory>

namespace vellacor {

namespace {

// The result's columns in the grid, with the widths the staff are used to.
QList<GridColumn> resultGridColumns()
{
    static const QHash<QString, int> widths = {
        {"NUM_INSCRICAO", 94}, {"NOME_INTERESSADO", 356}, {"SIGLA", 117},      {"DATA_REG", 63},
        {"ANO_1", 43},         {"NOTA_1", 47},            {"ANO_2", 41},       {"NOTA_2", 47},
        {"ANO_3", 42},         {"NOTA_3", 48},            {"ANO_4", 41},       {"NOTA_4", 47},
        {"ANO_5", 44},         {"NOTA_5", 47},            {"DOCUMENTO", 77},   {"CIDADENASC", 117},
        {"DT_NASC", 75},       {"ENDERECO", 264},         {"END_COMPLEMENTO", 165}, {"END_BAIRRO", 123},
        {"END_CIDADE", 90},    {"NOME_MAE", 216},         {"NOME_PAI", 205},   {"SEXO", 61}};
    QList<GridColumn> columns;
    // A column without an entry gets width 0, which the constructor skips, so it keeps the
    // header's default width.
    for (const QString &name : search::resultColumns())
        columns.append({name, name, widths.value(name, 0)});
    return columns;
}

// What the line under the grid says of a search.
QString foundText(int rows)
{
    if (rows == 0)
        return QStringLiteral("Nenhum certificado encontrado.");
    if (rows == 1)
        return QStringLiteral("1 certificado encontrado.");
    // The thousands grouped as people write counts ("1.005"), unlike the stored numbers.
    static const QLocale grouped(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("%1 certificados encontrados.").arg(grouped.toString(rows));
}

} // namespace

SearchPage::SearchPage(Desk &desk, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::SearchPage>()), m_desk(desk),
      m_campusList(std::make_unique<Dataset>(desk.connectionName())),
      m_yearList(std::make_unique<Dataset>(desk.connectionName())),
      m_result(std::make_unique<Dataset>(desk.connectionName())), m_rows(desk.connectionName())
{
    ui->setupUi(this);
    m_campusList->setObjectName("QryCampus");
    m_campusList->setSql(search::campusListStatement(m_campusList->dialect()));
    m_yearList->setObjectName("QryAno");
    m_yearList->setSql(search::yearListStatement(m_yearList->dialect()));
    m_result->setObjectName("QryRelatorio");
    // Keeps the dataset's current row on the chosen campus, because chosenCampusText() reads SIGLA
    // from that row. This relies on the box listing the campuses in dataset order. Index -1, which
    // the box sends when nothing is selected, is passed over.
    connect(ui->cbUnidade, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_campusList->isOpen() && index >= 0 && index < m_campusList->rowCount())
            m_campusList->setCurrentRow(index);
    });

    ui->cbOrdem->addItems(search::orderingTexts());
    auto *registry = new QButtonGroup(this);
    registry->addButton(ui->rbTodos, int(search::Registry::All));
    registry->addButton(ui->rbRegistrado, int(search::Registry::Registered));
    registry->addButton(ui->rbNaoRegistrado, int(search::Registry::NotRegistered));

    const QList<GridColumn> columns = resultGridColumns();
    m_model = new ResultModel(m_rows, columns, this);
    QTableView *grid = ui->DBGridRelatorio;
    grid->setModel(m_model);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Lines of one height: the grid need not ask each row's size of a million.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].width > 0)
            grid->setColumnWidth(c, columns[c].width);
    connect(m_model, &ResultModel::readFailed, this, [](const QString &message) { prompter().error(message); });

    keepInCapitals(ui->edNome);
    searchOnEnter(ui->edNome, ui->btPesquisar);
    connect(ui->btPesquisar, &QPushButton::clicked, this, &SearchPage::btPesquisarClick);
    connect(ui->btImprimir, &QPushButton::clicked, this, &SearchPage::btImprimirClick);
    connect(ui->btExportar, &QPushButton::clicked, this, &SearchPage::btExportarClick);
}

SearchPage::~SearchPage() = default;

void SearchPage::openCampusList()
{
    m_campusList->open();
    fillCampusChoice();
    // Looked up by key and not by position, as the list is sorted by its text.
    const int all = ui->cbUnidade->findData(search::allCampuses);
    ui->cbUnidade->setCurrentIndex(all);
}

void SearchPage::openYearList()
{
    // Filling the box again would clear it and lose the year chosen there.
    if (m_yearList->isOpen())
        return;
    m_yearList->open();
    fillYearChoice();
}

void SearchPage::selectAllYears()
{
    // While the list is not yet filled the text is not found; it is then set directly, which an
    // editable box shows as if typed.
    const int at = ui->cbAno->findText(QString::fromLatin1(search::allYearsText));
    if (at >= 0)
        ui->cbAno->setCurrentIndex(at);
    else
        ui->cbAno->setCurrentText(QString::fromLatin1(search::allYearsText));
}

int SearchPage::chosenCampus() const
{
    // With nothing selected the box returns an invalid value, whose toInt() would be 0 and so pass
    // for a campus key; it counts as all campuses instead.
    const QVariant key = ui->cbUnidade->currentData();
    return key.isValid() ? key.toInt() : search::allCampuses;
}

QString SearchPage::chosenYear() const
{
    return ui->cbAno->currentText();
}

search::SearchChoice SearchPage::searchChoice() const
{
    search::SearchChoice choice;
    choice.campus = chosenCampus();
    choice.year = chosenYear();
    // With neither of these two buttons checked, the registry keeps the default of SearchChoice.
    if (ui->rbRegistrado->isChecked())
        choice.registry = search::Registry::Registered;
    else if (ui->rbNaoRegistrado->isChecked())
        choice.registry = search::Registry::NotRegistered;
    // The position in the box is cast straight to the enum, so orderingTexts() must list its texts
    // in the order of the Ordering values. No selection (-1) becomes the first ordering.
    choice.ordering = search::Ordering(qMax(0, ui->cbOrdem->currentIndex()));
    choice.name = ui->edNome->text().trimmed();
    return choice;
}

void SearchPage::closeLists()
{
    // The window closes before the model is reset, so that the reset finds no rows or fields and
    // the grid empties.
    m_rows.close();
    m_model->reset();
    m_result->close();
    m_campusList->close();
    m_yearList->close();
}

void SearchPage::btPesquisarClick()
{
    // Until this search has run, nothing of the last one is left to print or export.
    m_result->close();
    m_result->setSql(QString());
    // Stays false if the search fails: openResult() then opens nothing, and printing or exporting
    // works on a closed result.
    m_searched = false;
    try {
        WaitCursor wait;
        m_rows.open(searchChoice());
    } catch (const DbError &e) {
        // The window is closed after a failed open, so this empties the grid of the previous
        // search's lines.
        m_model->reset();
        showCount();
        prompter().error(e.message());
        return;
    }
    // The window's statement is the one without the block limit, so the listing and the export get
    // every row found. Only statement and inputs are set here; the rows are not read until
    // openResult().
    search::prepare(*m_result, m_rows.statement());
    m_searched = true;
    // Has to come after the open: the columns' fields are looked up in the new result and the
    // first block's row count is taken over.
    m_model->reset();
    showCount();
    // The count reads every row the search finds: the first rows show
    // first. Posted at the priority of the grid's repaint, after it.
    if (!m_rows.isCounted())
        QCoreApplication::postEvent(this, new QEvent(countEvent()), Qt::LowEventPriority);
    else
        emit rowsCounted(m_rows.rowCount());
}

QEvent::Type SearchPage::countEvent()
{
    // The static registers the number once, at the first call; posting and receiving must compare
    // the same one.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool SearchPage::event(QEvent *event)
{
    if (event->type() == countEvent()) {
        countRows();
        return true;
    }
    return QWidget::event(event);
}

void SearchPage::countRows()
{
    // The event may arrive late. After two quick searches two events are waiting: the first counts
    // the newer search and the second finds it counted and stops here. After closeLists() the
    // window is no longer open.
    if (!m_rows.isOpen() || m_rows.isCounted())
        return;
    try {
        WaitCursor wait;
        m_rows.count();
    } catch (const DbError &e) {
        prompter().error(e.message());
        return;
    }
    // The grid and the label are brought up to date before the signal, so a receiver finds the
    // page already showing the number it is given.
    m_model->counted();
    showCount();
    emit rowsCounted(m_rows.rowCount());
}

void SearchPage::showCount()
{
    // The order of the tests matters: a closed window has no count either, and would otherwise be
    // announced as being counted.
    if (!m_rows.isOpen())
        ui->lbEncontrados->clear();
    else if (!m_rows.isCounted())
        ui->lbEncontrados->setText(QStringLiteral("Contando os certificados encontrados..."));
    else
        ui->lbEncontrados->setText(foundText(m_rows.rowCount()));
}

bool SearchPage::openResult()
{
    // True means the caller may go on, not that the result is open: before any search it stays
    // closed. A result still open from an earlier preview is used again without another read.
    if (!m_searched || m_result->isOpen())
        return true;
    try {
        WaitCursor wait;
        m_result->open();
    } catch (const DbError &e) {
        prompter().error(e.message());
        return false;
    }
    return true;
}

QString SearchPage::chosenCampusText() const
{
    // Needs the row that the box's change handler sets; without an open list or a current row the
    // caption is left empty.
    if (!m_campusList->isOpen() || m_campusList->currentRow() < 0)
        return QString();
    return m_campusList->value(QStringLiteral("SIGLA")).toString();
}

QString SearchPage::listingFileName() const
{
    return search::listingFileName(ui->cbUnidade->currentText(), chosenYear());
}

QString SearchPage::listingTitle() const
{
    return search::listingTitle(ui->cbUnidade->currentText(), chosenYear());
}

void SearchPage::btImprimirClick()
{
    // Before any search the result is closed and the listing has no lines.
    // The result stays open for the preview's pages until the next search.
    if (!openResult())
        return;
    // The document reads m_result itself while pages are laid out, so the result must not be
    // closed here after the call.
    report::preview(search::listingDocument(*m_result, chosenCampusText(), chosenYear(), searchChoice().ordering),
                    listingFileName() + QStringLiteral(".pdf"));
}

void SearchPage::btExportarClick()
{
    // Remembered because a preview may still be reading the result; only a result opened here is
    // closed again. Receivers must finish with the dataset before the emit returns, so a queued
    // connection would find it closed.
    const bool wasOpen = m_result->isOpen();
    if (!openResult())
        return;
    emit exportRequested(m_result.get());
    if (!wasOpen)
        m_result->close();  // its rows are not kept for the grid
}

void SearchPage::fillCampusChoice()
{
    // Clearing and filling change the box's index; unblocked, those changes would move the
    // dataset's current row through the handler.
    QSignalBlocker block(ui->cbUnidade);
    ui->cbUnidade->clear();
    // The items follow the dataset row by row, so an index in the box is also a row number. The
    // text is column 1, SIGLA, and the key is column 0, CODUNIDADE.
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
