/*
 * Runs one login attempt from the typed fields to the values the program receives. The attempt
 * stops at the first check that fails: machine name, empty fields, directory, then the user table.
 * Only credentials the directory accepted reach checkUser, which opens the connection if needed
 * and looks the registration number up. The count of failed look-ups, the success flag and the
 * user's values live in the controller and carry over from one attempt to the next.
 */
#include "logincontroller.h"

#include "dataset.h"
#include "dberror.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSysInfo>

namespace vellacor {

QString machineName()
{
#ifdef Q_OS_WIN
    // The institution's workstations keep the name in one of these keys; the
    // first that holds a value wins.
    static const char *const keys[] = {
        "HKEY_CURRENT_USER\\SOFTWARE\\MICROSOFT\\WINDOWS MEDIA\\WMSDK\\General",
        "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\VXD\\VNETSUP",
        "HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\ComputerName\\ComputerName",
    };
    for (const char *key : keys) {
        const QString name = QSettings(QString::fromLatin1(key), QSettings::NativeFormat)
                                 .value(QStringLiteral("ComputerName"))
                                 .toString();
        if (!name.isEmpty())
            return name;
    }
    // An empty name makes every attempt end as NoMachineName.
    return {};
#else
    return QSysInfo::machineHostName();
#endif
}

QString LoginController::noMachineNameMessage()
{
    return QStringLiteral("O sistema não achou o Nome da Máquina.\rA Aplicação será finalizada!");
}
QString LoginController::noMatriculaMessage() { return QStringLiteral("A Matrícula não foi Informada!"); }
QString LoginController::noSenhaMessage() { return QStringLiteral("A Senha não foi Informada!"); }
QString LoginController::invalidLoginMessage() { return QStringLiteral("Login inválido!"); }
QString LoginController::notAuthorizedMessage()
{
    return QStringLiteral("Usuário não autorizado a executar esta aplicação!");
}
QString LoginController::inactiveMessage(const QString &name)
{
    return QStringLiteral("O usuário ") + name + QStringLiteral("\r") + QStringLiteral(" não está ativo!");
}
QString LoginController::messageTitle() { return QStringLiteral("Atenção"); }

// The directory must not be null and the name source must be callable, as attempt uses both
// without checking. The connection is kept by name and looked up only when a user is checked.
LoginController::LoginController(const QString &connectionName, std::unique_ptr<Directory> directory,
                                 MachineNameSource machineNameSource)
    : m_connectionName(connectionName),
      m_directory(std::move(directory)),
      m_machineName(std::move(machineNameSource))
{
}

// Defined here, where Dataset is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
LoginController::~LoginController() = default;

LoginController::Result LoginController::attempt(const QString &matricula, const QString &senha)
{
    using Box = Result::Box;
    if (m_machineName().isEmpty()) {
        m_succeeded = false;
        return {Attempt::NoMachineName, Box::Attention, noMachineNameMessage()};
    }
    if (matricula.isEmpty())
        return {Attempt::NoMatricula, Box::Attention, noMatriculaMessage()};
    if (senha.isEmpty())
        return {Attempt::NoSenha, Box::Attention, noSenhaMessage()};

    try {
        // The directory is asked first: a wrong password never reaches the table.
        const DirectoryResult checked = m_directory->authenticate(matricula.toLower(), senha);
        if (checked.status == DirectoryResult::Status::Refused)
            return {Attempt::Refused, Box::Plain, invalidLoginMessage()};
        if (checked.status == DirectoryResult::Status::Failed)
            return {Attempt::Failed, Box::Plain, checked.message};
        return checkUser(matricula);
    } catch (const DbError &e) {
        // Database failures read like the directory's: their own text, plain box.
        return {Attempt::Failed, Box::Plain, e.message()};
    } catch (const std::exception &e) {
        return {Attempt::Failed, Box::Error, QString::fromUtf8(e.what())};
    }
}

void LoginController::ensureConnected() const
{
    // The false keeps database() from opening the connection by itself, so that a failure comes
    // from open() below and its error text reaches the user.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isValid())
        throw DbError(QStringLiteral("A conexão %1 não existe.").arg(m_connectionName));
    if (!db.isOpen() && !db.open())
        throw DbError(db.lastError().text());
}

LoginController::Result LoginController::checkUser(const QString &matricula)
{
    using Box = Result::Box;
    ensureConnected();
    // The query is prepared on the first look-up and reused by later attempts with a new
    // parameter.
    if (!m_users) {
        m_users = std::make_unique<Dataset>(m_connectionName);
        // Inputs are spelt in capitals, as the data layer binds them.
        m_users->setSql(QStringLiteral("SELECT * FROM ENEM_USUARIOS WHERE NUMMATRIC = :PNUMMATRICULA"));
        m_users->setParamType(QStringLiteral("PNUMMATRICULA"), FieldType::Integer);
    }

    // The box takes digits only, but a number too long for the column can
    // belong to no user: it is looked up as one that is not in the table.
    bool fits = false;
    // fits turns false beyond 9223372036854775807, so a number of twenty nines skips the query and
    // counts as not found.
    const qlonglong number = matricula.toLongLong(&fits);

    // Clears what an earlier attempt left, both its rows and its success, before anything below
    // can return or throw.
    m_users->close();
    m_succeeded = false;
    bool found = false;
    if (fits) {
        m_users->setParam(QStringLiteral("PNUMMATRICULA"), number);
        m_users->open();
        found = !m_users->isEmpty();
    }

    if (!found) {
        // The first and second miss show the message; the third and later ones return Box::None. A
        // successful login does not reset the count, and refusals by the directory do not add to
        // it.
        ++m_failedLookups;
        if (m_failedLookups < 3)
            return {Attempt::NotAuthorized, Box::Attention, notAuthorizedMessage()};
        return {Attempt::NotAuthorized, Box::None, {}};
    }
    // The comparison is exact, so "a" or an empty value counts as inactive too.
    if (m_users->value(QStringLiteral("SITUACAO")).toString() != QLatin1String("A")) {
        // Uses up the remaining messages: a later look-up that finds nobody raises the count to 4
        // and stays silent, while an inactive user still gets this box.
        m_failedLookups = 3;
        return {Attempt::Inactive, Box::Attention, inactiveMessage(m_users->value(QStringLiteral("NOME")).toString())};
    }
    m_values.campus = m_users->value(QStringLiteral("CODUNIDADE")).toInt();
    m_values.profile = m_users->value(QStringLiteral("PERFIL")).toString();
    m_values.user = m_users->value(QStringLiteral("NUMMATRIC")).toLongLong();
    // Set last, so that an exception while the columns are read leaves the login as not succeeded.
    m_succeeded = true;
    return {Attempt::Succeeded, Box::None, {}};
}

} // namespace vellacor
