#pragma once
// The desk's user table (ENEM_USUARIOS), kept by the administrator's tool:
// who may use the desk, in which campus and with which profile.

#include <QString>
#include <optional>

namespace vellacor {

struct DeskUser {
    qint64 registration = 0;  // NUMMATRIC, the staff registration number
    QString name;
    QString profile;          // "A" may change campus and edit observations
    int campus = 0;           // CODUNIDADE
    bool active = true;       // SITUACAO "A", otherwise "I"

    // Whether the desk's login lets this user work at the campus: an active
    // user of that campus, or of profile "A", who may change campus.
    bool mayWorkAt(int campusCode) const { return active && (campus == campusCode || profile == QLatin1String("A")); }
};

// The user with this registration number, if the table has one; throws DbError.
std::optional<DeskUser> findDeskUser(const QString &connectionName, qint64 registration);

// Writes the user, adding the row or changing the one with the same
// registration number, through the data layer; throws DbError.
void saveDeskUser(const QString &connectionName, const DeskUser &user);

} // namespace vellacor
