#pragma once
// The two moments the update check compares, both in local time and whole
// seconds, and the regional text of a moment.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vellacor::pardelo {

// The desk file's last modification, cut to whole seconds; 01/01/2001
// 00:00:00 when the file does not exist.
QDateTime localMoment(const QString &deskPath);
QDateTime missingDeskMoment();

// The release day plus the "HH:MM" time of the update records, at second 0.
// Empty when the day is missing or the time cannot be read.
std::optional<QDateTime> releaseMoment(const QDate &day, const QString &time);

// True only when a release moment exists and is later than the local copy.
bool releaseIsNewer(const std::optional<QDateTime> &release, const QDateTime &local);

// "dd/MM/yyyy HH:mm:ss", as the workstations write a moment.
QString momentText(const QDateTime &moment);

} // namespace vellacor::pardelo
