#pragma once
// The login window: registration number and directory password, checked by
// LoginController when "OK" (or Enter in either box) is pressed.

#include "logincontroller.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TFrmSenha;
}

namespace vellacor {

class Settings;

class TFrmSenha : public QDialog {
    Q_OBJECT
public:
    // Checks credentials with `directory`, then reads the user table over the
    // named connection (reopened when it is closed).
    TFrmSenha(std::unique_ptr<Directory> directory, const QString &connectionName, QWidget *parent = nullptr,
              MachineNameSource machineNameSource = machineName);
    ~TFrmSenha() override;

    // Shows the window modally over the named connection and returns the
    // login values, or nothing when the login failed or was cancelled.
    // Throws SettingsError when the directory settings are incomplete.
    static std::optional<LoginValues> run(const Settings &settings, const QString &connectionName,
                                          QWidget *parent = nullptr);
    // The same over a connection of the window's own, opened here and closed
    // with the window; throws DbError when the database cannot be reached.
    static std::optional<LoginValues> run(const Settings &settings, QWidget *parent = nullptr);

    // The login result: true only after a valid, active user.
    bool succeeded() const { return m_controller.succeeded(); }
    LoginValues values() const { return m_controller.values(); }
    const LoginController &controller() const { return m_controller; }

    // Esc and the window's close request act as "Cancelar", except while an
    // attempt is waiting for the directory (its deadline ends the wait).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnOKClick();
    void btnCancelarClick();
    // The box of an attempt's result, if it has one.
    void showBox(const LoginController::Result &result);
    void showStatus();
    void finish(bool accepted);

    std::unique_ptr<Ui::TFrmSenha> ui;
    MachineNameSource m_machineName;
    LoginController m_controller;
    bool m_attempting = false;
};

} // namespace vellacor
