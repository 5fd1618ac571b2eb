#pragma once
// What "OK" of the login window does, without the window: the checks in their
// order, the directory, the user table and the messages the user sees, which
// each attempt returns for the window to show.

#include "directory.h"

#include <QString>
#include <functional>
#include <memory>

namespace vellacor {

class Dataset;

// Handed to the program by a successful login.
struct LoginValues {
    int campus = 0;   // ENEM_USUARIOS.CODUNIDADE
    QString profile;  // ENEM_USUARIOS.PERFIL; "A" grants the campus change
    qint64 user = 0;  // ENEM_USUARIOS.NUMMATRIC, kept in the register of the prints
};

using MachineNameSource = std::function<QString()>;

// The workstation's name: on Windows the first non-empty "ComputerName" of the
// three registry keys the institution's machines have; elsewhere the host name.
QString machineName();

class LoginController {
public:
    enum class Attempt {
        Succeeded,      // values() holds the user's campus and profile
        NoMachineName,  // the login ends as failed
        NoMatricula,    // focus goes to the registration number
        NoSenha,        // focus goes to the password
        Refused,        // the directory refused the credentials
        Failed,         // a directory or database error, shown with its own text
        NotAuthorized,  // not in the user table
        Inactive        // in the user table but not active
    };

    // Messages as the system shows them; "\r" starts a new line in the box.
    static QString noMachineNameMessage();
    static QString noMatriculaMessage();
    static QString noSenhaMessage();
    static QString invalidLoginMessage();
    static QString notAuthorizedMessage();
    static QString inactiveMessage(const QString &name);
    static QString messageTitle();

    // Reads the user table over the named connection (reopened when closed).
    LoginController(const QString &connectionName, std::unique_ptr<Directory> directory,
                    MachineNameSource machineNameSource = machineName);
    ~LoginController();

    // What an attempt came to, and the box the window shows for it.
    struct Result {
        enum class Box {
            None,       // a success, or a refusal that has become silent
            Attention,  // an information box titled messageTitle()
            Plain,      // a plain box titled with the application title
            Error       // the standard error box (an unexpected failure)
        };
        Attempt attempt = Attempt::Failed;
        Box box = Box::None;
        QString message;
    };

    Result attempt(const QString &matricula, const QString &senha);

    bool succeeded() const { return m_succeeded; }
    LoginValues values() const { return m_values; }
    // Look-ups that found no user; from the third on the refusal is silent.
    int failedLookups() const { return m_failedLookups; }

private:
    Result checkUser(const QString &matricula);
    void ensureConnected() const;

    QString m_connectionName;
    std::unique_ptr<Directory> m_directory;
    MachineNameSource m_machineName;
    std::unique_ptr<Dataset> m_users;
    int m_failedLookups = 0;
    bool m_succeeded = false;
    LoginValues m_values;
};

} // namespace vellacor
