#pragma once
// The desk's user table (ENEM_USUARIOS), kept by the administrator's tool:
// who may use the desk, in which campus and with which profile.

#include <QString>

namespace vellacor {

struct DeskUser {
    qint64 registration = 0;  // NUMMATRIC, the staff registration number
    QString name;
    QString profile;          // "A" may change campus and edit observations
    int campus = 0;           // CODUNIDADE
    bool active = true;       // SITUACAO "A", otherwise "I"
};

// Writes the user, adding the row or changing the one with the same
// registration number, through the data layer; throws DbError.
void saveDeskUser(const QString &connectionName, const DeskUser &user);

} // namespace vellacor
