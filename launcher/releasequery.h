#pragma once
// The update check: the current release recorded for an application key and
// whether it is newer than the desk file beside the launcher.

#include <QDateTime>
#include <QString>
#include <optional>

namespace vellacor::pardelo {

// The current release of one program, as the update records hold it.
struct ReleaseRecord {
    QDate day;
    QString time;  // "HH:MM"
    QString note;
};

// The release whose note row matches the program row of `applicationKey`
// (same code, day and time); empty when either row is missing. Throws DbError.
std::optional<ReleaseRecord> findRelease(const QString &connectionName, const QString &applicationKey);

struct UpdateCheck {
    QDateTime localMoment;
    std::optional<QDateTime> releaseMoment;  // empty on a parameter error
    QString note;

    bool parameterError() const { return !releaseMoment; }
    bool releaseIsNewer() const;
    // The launcher window's text: one empty line, then the release, its
    // moment and its note; empty on a parameter error.
    QString releaseText(const QString &applicationKey) const;
};

// Compares the recorded release of `applicationKey` with the desk file.
UpdateCheck checkForUpdate(const QString &connectionName, const QString &applicationKey, const QString &deskPath);

QString parameterErrorMessage();

} // namespace vellacor::pardelo
