#pragma once
// Writes update records, for the demo set-up and the tests; the launcher
// itself only reads them.

#include <QDate>
#include <QString>

namespace vellacor::pardelo {

struct ReleaseRow {
    int code = 1;
    QString applicationKey;  // e.g. "PARDELO.EXE"
    QDate day;
    QString time;            // "HH:MM"
    QString note;
    bool withNote = true;    // false: the program row only (a parameter error)
};

// Adds the program row and, unless `withNote` is false, its release note.
// Throws DbError.
void insertRelease(const QString &connectionName, const ReleaseRow &row);

} // namespace vellacor::pardelo
