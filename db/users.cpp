#include "users.h"

#include "dataset.h"

namespace vellacor {

void saveDeskUser(const QString &connectionName, const DeskUser &user)
{
    if (user.registration <= 0)
        throw DbError(QStringLiteral("A matrícula deve ser um número maior que zero."));
    Dataset users(connectionName);
    users.setSql(QStringLiteral("SELECT * FROM ENEM_USUARIOS WHERE NUMMATRIC = :NUMMATRIC"));
    users.setParamType("NUMMATRIC", FieldType::Integer);
    users.setParam("NUMMATRIC", user.registration);
    users.setUpdateTable(QStringLiteral("ENEM_USUARIOS"));
    users.open();
    users.edit();  // a new row when the number is not there yet
    users.setValue("NUMMATRIC", user.registration);
    users.setValue("NOME", user.name);
    users.setValue("PERFIL", user.profile);
    users.setValue("CODUNIDADE", user.campus);
    users.setValue("SITUACAO", user.active ? QStringLiteral("A") : QStringLiteral("I"));
    users.post();
}

} // namespace vellacor
