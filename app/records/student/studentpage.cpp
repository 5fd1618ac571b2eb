/*
 * Finds candidates by name, edits one row in bound boxes, saves it and composes its registry text,
 * with two more actions for administrators. The grid and the boxes share the desk's certificate
 * dataset, so the row current in the grid is the one the boxes show. Text waiting in a box reaches
 * the row through m_binder->commitPending(), which has to run before the row is posted or read.
 * Searching, editing and saving each report a PageEvent to apply(), which sets what is enabled
 * from the event and the previous states.
 */
#include "studentpage.h"

#include "ui_studentpage.h"

#include "candidategrid.h"
#include "certificatedataset.h"
#include "databinder.h"
#include "datasetmodel.h"
#include "desk.h"
#include "pagemessages.h"
#include "deskrecords.h"
#include "historywindow.h"
#include "prompter.h"
#include "searchindex.h"
#include "titular.h"
#include "waitcursor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QValidator>

namespace vellacor {
namespace {

const QString savedMessage = QStringLiteral("Gravação dos dados do aluno bem sucedida!");

// Keeps the CPF box to digits whatever way text reaches it (typing is already
// filtered key by key; this covers pasting and dropping). The stored value is
// shown as stored, so a row read from the database is never misrepresented.
class CpfValidator : public QValidator {
public:
    CpfValidator(const Dataset &dataset, QObject *parent) : QValidator(parent), m_dataset(dataset) {}
    State validate(QString &input, int &pos) const override
    {
        // Tested before any cleaning: a stored value with dots or dashes would otherwise lose them
        // just by being shown.
        if (m_dataset.isOpen() && input == m_dataset.displayText(QStringLiteral("CPF")))
            return Acceptable;
        const QString digits = student::cpfDigits(input);
        if (digits.size() != input.size()) {
            // Moves the cursor back by the number of characters dropped before it. With "12.3" and
            // the cursor at 3, "12." holds two digits, so the cursor goes to 2 in "123". This must
            // be worked out before input is overwritten.
            pos -= int(input.left(pos).size() - student::cpfDigits(input.left(pos)).size());
            input = digits;
        }
        // The text is corrected rather than refused, so a paste with punctuation still leaves its
        // digits in the box.
        return Acceptable;
    }

private:
    // Held by reference, so the dataset must outlive the box that owns this validator.
    const Dataset &m_dataset;
};

// The character a key press types, or a null character for keys that type
// nothing or a control character (Tab, Ctrl+V, arrows pass untouched).
QChar typedCharacter(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() != 1 || !text.at(0).isPrint())
        return {};
    return text.at(0);
}

// Keeps NULL apart from an empty text: NULL gives no value, an empty string gives a value that is
// empty.
std::optional<QString> textValue(const Dataset &ds, const char *field)
{
    const QVariant v = ds.value(QLatin1String(field));
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

student::RegistryBookData registryBookData(const Dataset &ds)
{
    student::RegistryBookData data;
    data.book = textValue(ds, "NR_LIVRO");
    data.sheet = textValue(ds, "NR_FOLHA");
    data.folder = textValue(ds, "NR_PASTA");
    const QVariant date = ds.value(QStringLiteral("DATA_REG"));
    // A NULL date leaves the field at its default. Otherwise only the day is kept and the time is
    // dropped.
    if (!date.isNull())
        data.date = date.toDateTime().date();
    return data;
}

} // namespace

StudentPage::StudentPage(Desk &desk, QWidget *parent) : QWidget(parent), ui(new Ui::StudentPage), m_desk(desk)
{
    ui->setupUi(this);
    m_model = bindGrid(ui->dbgAlunos, &m_desk.certificates()->dataset(), candidateGridColumns());
    bindBoxes();
    installCharacterFilters();
    ui->pcDadosAluno->setCurrentWidget(ui->tsDados);

    connect(ui->btPesquisarAluno, &QPushButton::clicked, this, &StudentPage::btPesquisarAlunoClick);
    searchOnEnter(ui->edNomeAluno, ui->btPesquisarAluno);
    connect(ui->BTEditar, &QPushButton::clicked, this, &StudentPage::BTEditarClick);
    connect(ui->sbGravarAluno, &QPushButton::clicked, this, &StudentPage::sbGravarAlunoClick);
    connect(ui->BtnAtualizaTextoRegistro, &QPushButton::clicked, this, &StudentPage::BtnAtualizaTextoRegistroClick);
    connect(ui->sbSair, &QPushButton::clicked, this, &StudentPage::quitRequested);
    connect(ui->btHistorico, &QPushButton::clicked, this, &StudentPage::btHistoricoClick);
    connect(ui->btDadosTitular, &QPushButton::clicked, this, &StudentPage::btDadosTitularClick);

    // Sets the first enabled states; until this runs the widgets have those of the form.
    apply(student::PageEvent::Opened);
}

StudentPage::~StudentPage()
{
    // Frees only the structure of pointers. The widgets are children of the page and are deleted
    // by the QWidget destructor.
    delete ui;
}

void StudentPage::bindBoxes()
{
    // Typing into any enabled box puts the current row into editing.
    m_binder = new DataBinder(&m_desk.certificates()->dataset(), true, this);
    const std::pair<QWidget *, const char *> links[] = {
        {ui->DBENomeInteressado, "NOME_INTERESSADO"},
        {ui->DBECPF, "CPF"},
        {ui->DBEDocumento, "DOCUMENTO"},
        {ui->DBEOrgaoEmissor, "ORGAOEMISSOR"},
        {ui->DBEDtNasc, "DT_NASC"},
        {ui->DBEDtConclusao, "DT_CONCLUSAO_ENS_MEDIO"},
        {ui->DBECidadeNasc, "CIDADENASC"},
        {ui->DBEEstadoNasc, "ESTADONASC"},
        {ui->DBENomePai, "NOME_PAI"},
        {ui->DBCBSexo, "SEXO"},
        {ui->DBENomeMae, "NOME_MAE"},
        {ui->DBENrLivro, "NR_LIVRO"},
        {ui->DBENrFolha, "NR_FOLHA"},
        {ui->DBENrPasta, "NR_PASTA"},
        {ui->DBEDataReg, "DATA_REG"},
        {ui->DBMRegistros, "REGISTROS"},
        {ui->DBEAno1, "ANO_1"}, {ui->DBEAno2, "ANO_2"}, {ui->DBEAno3, "ANO_3"},
        {ui->DBEAno4, "ANO_4"}, {ui->DBEAno5, "ANO_5"},
    };
    for (const auto &[widget, field] : links)
        m_binder->bind(widget, QLatin1String(field));

    // A grade is read as the results file's grades are, and a text that is
    // not one is refused naming its area.
    const QList<std::pair<QLineEdit *, QLabel *>> grades = gradeBoxes();
    // Areas count from 1 and the list from 0, so area 3 takes grades[2] and binds NOTA_3.
    for (int area = 1; area <= grades.size(); ++area) {
        const QString caption = grades[area - 1].second->text();
        // The converter refuses a text by throwing DbError, which the handlers calling
        // commitPending() catch and show. Area and caption are captured by value because the
        // lambda outlives this loop.
        m_binder->bind(grades[area - 1].first, QStringLiteral("NOTA_%1").arg(area), [area, caption](const QString &text) {
            const std::optional<QVariant> grade = student::typedGrade(text);
            if (!grade)
                throw DbError(student::refusedGradeMessage(text, area, caption));
            return *grade;
        });
    }
}

// The position in this list decides both the NOTA column and the area number in a refusal, so the
// order must not change.
QList<std::pair<QLineEdit *, QLabel *>> StudentPage::gradeBoxes() const
{
    return {{ui->DBENota1, ui->lbArea1}, {ui->DBENota2, ui->lbArea2}, {ui->DBENota3, ui->lbArea3},
            {ui->DBENota4, ui->lbArea4}, {ui->DBENota5, ui->lbArea5}};
}

void StudentPage::installCharacterFilters()
{
    keepInCapitals(ui->edNomeAluno);
    ui->DBECPF->setValidator(new CpfValidator(m_desk.certificates()->dataset(), ui->DBECPF));
    // The filter drops refused keys as they are typed, and the validator handles text that arrives
    // by other ways.
    ui->DBECPF->installEventFilter(this);
    for (QLineEdit *box : {ui->DBEAno1, ui->DBEAno2, ui->DBEAno3, ui->DBEAno4, ui->DBEAno5})
        box->installEventFilter(this);
    for (const auto &[box, caption] : gradeBoxes())
        box->installEventFilter(this);
}

bool StudentPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const QChar typed = typedCharacter(static_cast<QKeyEvent *>(event));
    if (typed.isNull())
        return QWidget::eventFilter(watched, event);
    if (watched == ui->DBECPF) {
        // A copy, because DBECPFKeyPress() signals a refusal by setting its argument to the null
        // character.
        QChar key = typed;
        DBECPFKeyPress(key);
        return key.isNull();  // a dropped character never reaches the box
    }
    // Whatever is neither the CPF box nor a grade box is taken for a year box. This holds because
    // installCharacterFilters() puts the filter on those three kinds only; another box given it
    // would fall under the year rule.
    bool gradeBox = false;
    for (const auto &[box, caption] : gradeBoxes())
        gradeBox = gradeBox || box == watched;
    if (!(gradeBox ? student::gradeCharacterPasses(typed) : student::numberCharacterPasses(typed))) {
        QApplication::beep();  // a year or grade box
        // Returning true ends the event here, so the refused character never reaches the box.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StudentPage::DBECPFKeyPress(QChar &key)
{
    if (!student::cpfCharacterPasses(key))
        key = QChar();
}

void StudentPage::apply(student::PageEvent event)
{
    // The new states depend on the old ones as well as on the event, so enabling one of these
    // widgets elsewhere would leave m_states out of step with the screen.
    m_states = student::statesAfter(event, m_states);
    ui->gbDadosAlunos->setEnabled(m_states.dataGroup);
    ui->BTEditar->setEnabled(m_states.edit);
    ui->sbGravarAluno->setEnabled(m_states.save);
    ui->BtnAtualizaTextoRegistro->setEnabled(m_states.composeText);
}

void StudentPage::btPesquisarAlunoClick()
{
    const QString name = ui->edNomeAluno->text().trimmed();
    // A blank name stops here, before the filter changes, so the present result and any edit in
    // progress stay as they are.
    if (name.isEmpty()) {
        prompter().notice(BlankNameMessage);
        return;
    }
    CertificateDataset &certificates = *m_desk.certificates();
    try {
        // Comes before the filter is touched: if it throws, the current result is still in place.
        searchindex::catchUp(certificates.dataset().connectionName(), searchindex::queueWorthCatchingUp);
        // Closing the dataset drops the changes of a row still being edited.
        certificates.applyFilter({CertificateDataset::nameContains(name, certificates.dataset().dialect())});
        certificates.AbrirCertificado();
        if (certificates.dataset().isEmpty())
            prompter().notice(NobodyFoundMessage);
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
    // Reached after a result, an empty result and an error alike; only a blank name skips it.
    apply(student::PageEvent::Searched);
}

void StudentPage::BTEditarClick()
{
    Dataset &ds = m_desk.certificates()->dataset();
    // With no row there is nothing to edit, and a row already in editing is left as it is.
    if (!ds.isOpen() || ds.isEmpty() || ds.isEditing())
        return;
    ds.edit();
    apply(student::PageEvent::EditingStarted);
}

void StudentPage::sbGravarAlunoClick()
{
    CertificateDataset &certificates = *m_desk.certificates();
    Dataset &ds = certificates.dataset();
    try {
        // A refused grade throws here, so nothing is posted and the handler below shows the
        // reason.
        m_binder->commitPending();  // a date or grade still in its box is part of the row
        ds.post();
        // Both keys are copied out before the filter changes, since the dataset is then closed and
        // reopened. The new filter narrows the grid to the row just saved, by year and
        // registration.
        const QString registration = ds.value(QStringLiteral("NUM_INSCRICAO")).toString();
        const QString year = ds.value(QStringLiteral("ANO")).toString();
        certificates.applyFilter({CertificateDataset::yearIs(year), CertificateDataset::registrationIs(registration)});
        certificates.AbrirCertificado();
    } catch (const DbError &e) {
        prompter().error(saveFailedMessage(QStringLiteral("Dados do Aluno"), e.message(), QLatin1Char('\n')));
        apply(student::PageEvent::SaveFailed);
        // Leaves before the success message and the Saved event.
        return;
    }
    prompter().information(savedMessage);
    apply(student::PageEvent::Saved);
}

void StudentPage::BtnAtualizaTextoRegistroClick()
{
    Dataset &ds = m_desk.certificates()->dataset();
    try {
        m_binder->commitPending();  // the registry date may still be in its box
        const student::RegistryBookData registry = registryBookData(ds);
        // An empty message means the registry data is complete. Otherwise the notice is shown and
        // the text already in the row stays unchanged.
        const QString missing = student::missingRegistryDataMessage(registry);
        if (!missing.isEmpty()) {
            prompter().notice(missing);
            return;
        }
        // The template and the campus name as the main window holds them,
        // unsaved edits of their tabs included.
        const QString text = student::composeRegistryText(recordText(m_desk.institution(), "REGISTROS"), registry,
                                                          recordText(m_desk.campus(), "NOMEUNIDADE"));
        // Changes the row only; the text reaches the database when the row is posted by
        // sbGravarAlunoClick().
        ds.setValue(QStringLiteral("REGISTROS"), text);
    } catch (const DbError &e) {
        prompter().error(e.message());
    }
}

void StudentPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The login has set the profile by the time the page first shows.
    ui->btHistorico->setVisible(m_desk.isAdministrator());
    ui->btDadosTitular->setVisible(m_desk.isAdministrator());
}

// Shows the notice itself when there is no candidate, so callers simply return. An open dataset
// without a current row is refused as well as a closed one.
bool StudentPage::hasCurrentCandidate() const
{
    const Dataset &ds = m_desk.certificates()->dataset();
    if (ds.isOpen() && ds.currentRow() >= 0)
        return true;
    prompter().notice(QStringLiteral("PESQUISE E SELECIONE UM ALUNO"));
    return false;
}

void StudentPage::btHistoricoClick()
{
    // Checks the profile again behind the hidden button, and first, so another profile gets no
    // notice either.
    if (!m_desk.isAdministrator() || !hasCurrentCandidate())
        return;
    const Dataset &ds = m_desk.certificates()->dataset();
    // Registration and year come from the row, the campus from the desk. The window is modal and
    // lives on the stack, so it is gone when this handler returns.
    HistoryWindow window(m_desk.connectionName(), ds.displayText(QStringLiteral("NUM_INSCRICAO")),
                         ds.displayText(QStringLiteral("ANO")), m_desk.campusCode(),
                         ds.displayText(QStringLiteral("NOME_INTERESSADO")), this);
    window.exec();
}

void StudentPage::btDadosTitularClick()
{
    if (!m_desk.isAdministrator() || !hasCurrentCandidate())
        return;
    const QString cpf = titular::cpfDigits(m_desk.certificates()->dataset().value(QStringLiteral("CPF")).toString());
    // An empty result stands for a stored CPF that cannot be used. The search for personal data is
    // made by CPF, so there is nothing to look up without one.
    if (cpf.isEmpty()) {
        prompter().notice(QStringLiteral("O ALUNO NÃO TEM CPF GRAVADO (11 ALGARISMOS)"));
        return;
    }
    // Asked before the data is gathered, so cancelling costs no database read. A CPF of
    // 12345678901 suggests "titular-12345678901.pdf".
    const QString pdf = prompter().saveFile(QStringLiteral("titular"), QStringLiteral("titular-%1.pdf").arg(cpf),
                                            {QStringLiteral("Documentos PDF (*.pdf)")}, QStringLiteral("pdf"));
    if (pdf.isEmpty())
        return;
    // Filled in two ways: writeReport() sets it and returns false, or the catch block takes it
    // from a DbError. Both continue to the message at the end, while success returns earlier.
    QString error;
    try {
        WaitCursor wait;
        const titular::PersonalData stored = titular::gather(m_desk.connectionName(), cpf);
        if (titular::writeReport(stored, pdf, &error)) {
            // The report is two files, so the message names the chosen PDF and the JSON path
            // derived from it.
            prompter().information(QStringLiteral("Dados do titular gravados em %1 e %2.").arg(pdf, titular::jsonPathFor(pdf)));
            return;
        }
    } catch (const DbError &e) {
        error = e.message();
    }
    prompter().error(QStringLiteral("Não foi possível gravar os dados do titular!\nErro:") + error);
}

} // namespace vellacor
