#include "tfexport.h"

#include "ui_tfexport.h"

#include "dataset.h"
#include "documentopener.h"
#include "exportrows.h"
#include "filefolders.h"
#include "prompter.h"
#include "waitcursor.h"

#include <QButtonGroup>
#include <QDir>
#include <QRegularExpression>
#include <QScreen>

namespace vellacor {

using namespace exporting;

namespace {

// The kind of file of the export dialogs (they start where the last export went).
const QString exportFiles = QStringLiteral("exportacao");


constexpr int fieldIndexRole = Qt::UserRole;

struct TargetLayout {
    const char *nameLabel;
    const char *newContainer;  // null: the box is hidden
    bool fileChoice;
    bool separator;
    const char *note;
};

const TargetLayout &layoutOf(int target)
{
    static const TargetLayout layouts[] = {
        {"Nome do Arquivo:", "Nova pasta", true, false,
         "Microsoft Excel (Somente para computadores que possuem o Excel instalado)"},
        {"Nome do Arquivo:", nullptr, true, true,
         "Texto CSV (Pode ser aberto com brOffice.org Calc, bloco de notas, etc.)"},
        {"Titulo:", "Novo Documento", false, false,
         "Microsoft Word (Somente para computadores que possuem o Word instalado)"},
    };
    return layouts[std::clamp(target, 0, 2)];
}

// A name without the extension of an export format: the window appends the
// target's own, so a file chosen in the dialog does not end in two.
QString withoutExportExtension(const QString &name)
{
    static const QRegularExpression extension(QStringLiteral("\\.(csv|xlsx?|docx?)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString out = name;
    return out.remove(extension);
}

// A full path: a relative name is taken in the current working folder.
QString fullPath(const QString &name)
{
    if (name.isEmpty())
        return QDir::toNativeSeparators(QDir::currentPath() + u'/');
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(name)));
}

int firstSelection(const QListWidget *list)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected())
            return row;
    }
    return -1;
}

// Moves the selected items to the end of `to`, taken from the last to the first.
void moveSelected(QListWidget *from, QListWidget *to)
{
    for (int row = from->count() - 1; row >= 0; --row) {
        if (!from->item(row)->isSelected())
            continue;
        QListWidgetItem *item = from->takeItem(row);
        to->addItem(item);
        item->setSelected(false);
    }
}

} // namespace

TfExport::TfExport(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfExport>()), m_opener(std::make_unique<DesktopDocumentOpener>())
{
    ui->setupUi(this);
    setFixedSize(566, 425);

    m_targets = new QButtonGroup(this);
    // The buttons' ids are the formats.
    m_targets->addButton(ui->rbExcel, int(Format::Workbook));
    m_targets->addButton(ui->rbTexto, int(Format::Text));
    m_targets->addButton(ui->rbWord, int(Format::Document));
    connect(m_targets, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            RadioGroup1Click(id);
    });

    connect(ui->btIncluir, &QPushButton::clicked, this, &TfExport::btIncluirClick);
    connect(ui->btIncluirTodos, &QPushButton::clicked, this, &TfExport::btIncluirTodosClick);
    connect(ui->btExcluir, &QPushButton::clicked, this, &TfExport::btExcluirClick);
    connect(ui->btExcluirTodos, &QPushButton::clicked, this, &TfExport::btExcluirTodosClick);
    connect(ui->BtnBuscaArquivo, &QToolButton::clicked, this, &TfExport::BtnBuscaArquivoClick);
    connect(ui->btOk, &QPushButton::clicked, this, &TfExport::btOkClick);
    connect(ui->btCancelar, &QPushButton::clicked, this, &TfExport::reject);
}

TfExport::~TfExport() = default;

void TfExport::setDocumentOpener(std::unique_ptr<DocumentOpener> opener)
{
    m_opener = std::move(opener);
}

QString TfExport::extension(Format format)
{
    return u'.' + suffix(format).toUpper();
}

void TfExport::exportDataset(Dataset *source)
{
    m_source = source;
    FormActivate();
    exec();
    m_source = nullptr;
}

void TfExport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfExport::FormActivate()
{
    RadioGroup1Click(int(target()));
    ui->lbOrigem->clear();
    ui->lbDestino->clear();
    ui->ProgressBar1->reset();

    // From the second opening on the box holds the name used last: it is
    // kept, made a full path (a relative name is taken in the working folder)
    // and stripped of a typed export extension, since OK appends its own.
    const QString name = fileNameText();
    if (name.isEmpty() || name == m_offeredPath) {
        m_offeredPath = QDir::toNativeSeparators(QDir(startFolder(exportFiles)).filePath(m_suggestedName));
        setFileNameText(m_offeredPath);
    } else {
        setFileNameText(withoutExportExtension(fullPath(name)));
    }
    // The document's title follows the listing until the user types one.
    if (titleText().isEmpty() || titleText() == m_offeredTitle)
        setTitleText(m_listingTitle);
    m_offeredTitle = m_listingTitle;

    const QList<Field> fields = searchFields();
    for (int i = 0; i < fields.size(); ++i) {
        auto *item = new QListWidgetItem(fields[i].displayName, ui->lbOrigem);
        item->setData(fieldIndexRole, i);
    }
    verBotoes();
}

QList<Field> TfExport::searchFields() const
{
    if (!m_source || (!m_source->isOpen() && m_source->sql().isEmpty()))
        return {};  // no search yet
    if (m_source->isOpen())
        return m_source->fields();
    // A search whose rows are not held: its statement tells its columns.
    try {
        const std::unique_ptr<ExportRows> rows = exportRows(*m_source);
        QList<Field> fields;
        for (int i = 0; i < rows->fieldCount(); ++i)
            fields << rows->field(i);
        return fields;
    } catch (const Error &e) {
        prompter().error(e.message());
        return {};
    }
}

Format TfExport::target() const
{
    const int id = m_targets->checkedId();
    return id < 0 ? Format::Text : Format(id);
}

QString TfExport::fileNameText() const
{
    return m_titleShown ? m_hiddenText : ui->edNomDst->text();
}

void TfExport::setFileNameText(const QString &text)
{
    if (m_titleShown)
        m_hiddenText = text;
    else
        ui->edNomDst->setText(text);
}

QString TfExport::titleText() const
{
    return m_titleShown ? ui->edNomDst->text() : m_hiddenText;
}

void TfExport::setTitleText(const QString &text)
{
    if (m_titleShown)
        ui->edNomDst->setText(text);
    else
        m_hiddenText = text;
}

void TfExport::RadioGroup1Click(int target)
{
    // The box changes from the file name to the title, or back.
    const bool title = Format(target) == Format::Document;
    if (title != m_titleShown) {
        const QString shown = ui->edNomDst->text();
        ui->edNomDst->setText(m_hiddenText);
        m_hiddenText = shown;
        m_titleShown = title;
    }
    const TargetLayout &layout = layoutOf(target);
    ui->lblNome->setText(QString::fromUtf8(layout.nameLabel));
    ui->ckNovoDst->setVisible(layout.newContainer != nullptr);
    if (layout.newContainer)
        ui->ckNovoDst->setText(QString::fromUtf8(layout.newContainer));
    ui->BtnBuscaArquivo->setVisible(layout.fileChoice);
    ui->lblSeparador->setVisible(layout.separator);
    ui->EditSeparador->setVisible(layout.separator);
    ui->lblNota->setText(QString::fromUtf8(layout.note));
}

void TfExport::btIncluirClick()
{
    const int position = firstSelection(ui->lbOrigem);
    moveSelected(ui->lbOrigem, ui->lbDestino);
    setItem(ui->lbOrigem, position);
}

void TfExport::btExcluirClick()
{
    const int position = firstSelection(ui->lbDestino);
    moveSelected(ui->lbDestino, ui->lbOrigem);
    setItem(ui->lbDestino, position);
}

void TfExport::btIncluirTodosClick()
{
    while (ui->lbOrigem->count() > 0)
        ui->lbDestino->addItem(ui->lbOrigem->takeItem(0));
    ui->lbDestino->clearSelection();
    setItem(ui->lbOrigem, 0);
}

void TfExport::btExcluirTodosClick()
{
    while (ui->lbDestino->count() > 0)
        ui->lbOrigem->addItem(ui->lbDestino->takeItem(ui->lbDestino->count() - 1));
    ui->lbOrigem->clearSelection();
    setItem(ui->lbDestino, 0);
}

// Selects the item at `position` (the first when none was selected, the
// last when the position is past the end) in the list a move took from.
void TfExport::setItem(QListWidget *list, int position)
{
    list->setFocus();
    list->clearSelection();
    if (list->count() > 0) {
        const int row = position < 0 ? 0 : std::min(position, list->count() - 1);
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
    verBotoes();
}

void TfExport::verBotoes()
{
    const bool available = ui->lbOrigem->count() > 0, chosen = ui->lbDestino->count() > 0;
    ui->btIncluir->setEnabled(available);
    ui->btIncluirTodos->setEnabled(available);
    ui->btExcluir->setEnabled(chosen);
    ui->btExcluirTodos->setEnabled(chosen);
    ui->btOk->setEnabled(chosen);
}

void TfExport::BtnBuscaArquivoClick()
{
    const QString chosen = prompter().saveFile(exportFiles, QDir::fromNativeSeparators(fullBaseName()),
                                               {QStringLiteral("CSV (*.csv *.CSV)")}, QStringLiteral("CSV"));
    if (!chosen.isEmpty())
        setFileNameText(QDir::toNativeSeparators(withoutExportExtension(chosen)));
}

QString TfExport::fullBaseName() const
{
    return fullPath(fileNameText());
}

// The document goes where the save dialog says, offered under the name in
// use for exports; empty when the user cancelled.
QString TfExport::documentFileName()
{
    return prompter().saveFile(exportFiles, QDir::fromNativeSeparators(fullBaseName()) + QStringLiteral(".docx"),
                               {QStringLiteral("Documento do Word (*.docx)")}, QStringLiteral("docx"));
}

ExportColumns TfExport::chosenColumns() const
{
    ExportColumns columns;
    for (int row = 0; row < ui->lbDestino->count(); ++row) {
        const QListWidgetItem *item = ui->lbDestino->item(row);
        columns.append({item->text(), item->data(fieldIndexRole).toInt()});
    }
    return columns;
}

ExportProgress TfExport::progress()
{
    QProgressBar *bar = ui->ProgressBar1;
    // A range of 0 to 0 would show a busy bar; an empty result shows an empty
    // one. Rows not held are not counted: the bar then stays empty.
    bar->setRange(0, std::max(1, m_source->isOpen() ? m_source->rowCount() : 0));
    bar->setValue(0);
    return {[bar](qint64 rows) { bar->setValue(int(std::min<qint64>(rows, bar->maximum()))); }};
}

void TfExport::btOkClick()
{
    if (!m_source || ui->lbDestino->count() == 0)
        return;
    const Format chosen = target();
    const QString fileName = chosen == Format::Document ? QDir::toNativeSeparators(documentFileName())
                                                        : fullBaseName() + extension(chosen);
    if (fileName.isEmpty())
        return;  // the save dialog was cancelled: nothing written, the window stays
    runExport(chosen, fileName);
    // The window closes whether the export succeeded or not.
    accept();
}

void TfExport::runExport(Format target, const QString &fileName)
{
    qint64 rows = 0;
    try {
        WaitCursor wait;
        // The search is read again from the engine, so the grid keeps its rows and its place.
        const std::unique_ptr<ExportRows> read = exportRows(*m_source);
        rows = writeExport(target, *read, chosenColumns(), fileName,
                           {ui->EditSeparador->text(), titleText(), m_listingTitle, progress()});
    } catch (const Error &e) {  // the file or the rows
        prompter().error(e.message());
        return;
    }
    rememberFolder(exportFiles, fileName);
    QString done = createdMessage(fileName, rows);
    // Without a word processor the document is still written: the box says where.
    if (target == Format::Document && !(m_opener && m_opener->open(fileName)))
        done += QStringLiteral("\nNenhum processador de textos pôde abri-lo neste computador.");
    prompter().notice(done);
}

} // namespace vellacor
