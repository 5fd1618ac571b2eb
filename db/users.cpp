/*
 * Reads and writes one user's row in ENEM_USUARIOS, keyed by registration number. Both public
 * functions start from openUser(): findDeskUser() copies the open row into a DeskUser, and
 * saveDeskUser() fills the row from one and posts it.
 */
#include "users.h"

#include "dataset.h"

#include <memory>

namespace vellacor {

namespace {

// The user's row, open: none when the number is not in the table.
std::unique_ptr<Dataset> openUser(const QString &connectionName, qint64 registration)
{
    auto users = std::make_unique<Dataset>(connectionName);
    users->setSql(QStringLiteral("SELECT * FROM ENEM_USUARIOS WHERE NUMMATRIC = :NUMMATRIC"));
    users->setParamType("NUMMATRIC", FieldType::Integer);
    users->setParam("NUMMATRIC", registration);
    users->setUpdateTable(QStringLiteral("ENEM_USUARIOS"));
    users->open();
    return users;
}

} // namespace

// Inactive users are returned too, with active false, so a caller that cares must test the flag.
std::optional<DeskUser> findDeskUser(const QString &connectionName, qint64 registration)
{
    const std::unique_ptr<Dataset> users = openUser(connectionName, registration);
    if (users->isEmpty())
        return std::nullopt;
    DeskUser user;
    user.registration = users->value("NUMMATRIC").toLongLong();
    user.name = users->value("NOME").toString();
    user.profile = users->value("PERFIL").toString();
    user.campus = users->value("CODUNIDADE").toInt();
    // Only exactly "A" counts as active; a null or any other letter reads as inactive, and saving
    // that user then stores "I".
    user.active = users->value("SITUACAO").toString() == QLatin1String("A");
    return user;
}

void saveDeskUser(const QString &connectionName, const DeskUser &user)
{
    // Refused before the database is touched.
    if (user.registration <= 0)
        throw DbError(QStringLiteral("A matrícula deve ser um número maior que zero."));
    const std::unique_ptr<Dataset> users = openUser(connectionName, user.registration);
    users->edit();  // a new row when the number is not there yet
    users->setValue("NUMMATRIC", user.registration);
    users->setValue("NOME", user.name);
    users->setValue("PERFIL", user.profile);
    users->setValue("CODUNIDADE", user.campus);
    users->setValue("SITUACAO", user.active ? QStringLiteral("A") : QStringLiteral("I"));
    users->post();
}

} // namespace vellacor
