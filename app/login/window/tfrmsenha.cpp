/*
 * Runs the modal login dialog. A press of OK hands the text of both boxes to the login controller,
 * and its result picks the message shown, then whether the dialog closes or which box takes the
 * focus. While that call runs, a flag and the disabled buttons hold off a second attempt and a
 * close. The static run() functions build the dialog, execute it and turn the controller's state
 * into login values or nothing.
 */
#include "tfrmsenha.h"

#include "ui_tfrmsenha.h"

#include "connection.h"
#include "prompter.h"
#include "settings.h"
#include "waitcursor.h"

#include <QDateTime>
#include <QPushButton>
#include <QScreen>
#include <QValidator>

namespace vellacor {

namespace {

// Keeps only the digits of whatever is typed or pasted, so the box never
// holds anything else and a pasted "12a3" becomes "123".
class DigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        QString digits;
        // The cursor lands after the digits that stood before it: "1a2b" with the cursor at 3
        // becomes "12" with the cursor at 2.
        int newPos = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c >= u'0' && c <= u'9') {
                digits += c;
                if (i < pos)
                    ++newPos;
            }
        }
        input = digits;
        pos = newPos;
        return Acceptable;
    }
};

} // namespace

// The machine name source is copied into m_machineName before it is moved into the controller.
// That rests on the order in which the header declares the two members, so keep it.
TFrmSenha::TFrmSenha(std::unique_ptr<Directory> directory, const QString &connectionName, QWidget *parent,
                     MachineNameSource machineNameSource)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TFrmSenha>()),
      m_machineName(machineNameSource),
      m_controller(connectionName, std::move(directory), std::move(machineNameSource))
{
    ui->setupUi(this);
    setFixedSize(393, 237);

    QFont heading = ui->lblTitulo->font();
    heading.setPixelSize(21);
    ui->lblTitulo->setFont(heading);

    ui->edtMatricula->setValidator(new DigitsOnly(ui->edtMatricula));
    // "OK" is the default button: Enter in either box presses it (and Enter on
    // a focused button presses that button); Esc reaches reject().
    connect(ui->btnOK, &QPushButton::clicked, this, &TFrmSenha::btnOKClick);
    connect(ui->btnCancelar, &QPushButton::clicked, this, &TFrmSenha::btnCancelarClick);

    showStatus();
}

// Defined here, where Ui::TFrmSenha is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TFrmSenha::~TFrmSenha() = default;

void TFrmSenha::showStatus()
{
    // One reading of the clock serves both labels, so date and time agree even at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    ui->lblMaquina->setText(m_machineName());
    ui->lblData->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    ui->lblHora->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

void TFrmSenha::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TFrmSenha::btnOKClick()
{
    if (!ui->btnOK->isEnabled() || m_attempting)
        return;
    // The window keeps painting while the directory is asked; nothing in it
    // starts a second attempt or closes it meanwhile.
    m_attempting = true;
    ui->btnOK->setEnabled(false);
    ui->btnCancelar->setEnabled(false);
    LoginController::Result result;
    {
        // The inner block ends the wait cursor's life before showBox() opens a message.
        WaitCursor wait;
        result = m_controller.attempt(ui->edtMatricula->text(), ui->edtSenha->text());
    }
    m_attempting = false;
    ui->btnOK->setEnabled(true);
    ui->btnCancelar->setEnabled(true);
    // The message comes before the switch, so the focus moves only once the user has closed it.
    showBox(result);
    switch (result.attempt) {
    case LoginController::Attempt::Succeeded:
        finish(true);
        break;
    case LoginController::Attempt::NoMachineName:
        finish(false);
        break;
    case LoginController::Attempt::NoMatricula:
        ui->edtMatricula->setFocus();
        break;
    case LoginController::Attempt::NoSenha:
        ui->edtSenha->setFocus();
        break;
    default:
        break;  // the window stays open for another attempt
    }
}

void TFrmSenha::showBox(const LoginController::Result &result)
{
    using Box = LoginController::Result::Box;
    switch (result.box) {
    case Box::None: break;
    case Box::Attention: prompter().titledInformation(LoginController::messageTitle(), result.message); break;
    case Box::Plain: prompter().notice(result.message); break;
    case Box::Error: prompter().error(result.message); break;
    }
}

void TFrmSenha::btnCancelarClick()
{
    finish(false);
}

void TFrmSenha::reject()
{
    if (!m_attempting)
        finish(false);
}

void TFrmSenha::finish(bool accepted)
{
    ui->btnOK->setEnabled(false);
    ui->btnCancelar->setEnabled(false);
    ui->btnAlterarSenha->setEnabled(false);
    done(accepted ? Accepted : Rejected);
}

std::optional<LoginValues> TFrmSenha::run(const Settings &settings, const QString &connectionName, QWidget *parent)
{
    settings.requireDirectory();
    TFrmSenha window(Directory::create(settings.directory), connectionName, parent);
    window.exec();
    // The controller's state decides, not the code exec() returns.
    if (!window.succeeded())
        return std::nullopt;
    return window.values();
}

std::optional<LoginValues> TFrmSenha::run(const Settings &settings, QWidget *parent)
{
    // Checked before the connection is opened, so incomplete directory settings are reported
    // without touching the database.
    settings.requireDirectory();
    // Outlives the dialog, which the inner run() destroys before it returns.
    Connection own(settings.database, QStringLiteral("TFrmSenha"));
    return run(settings, own.name(), parent);
}

} // namespace vellacor
