#include "moments.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

namespace vellacor::pardelo {

QDateTime missingDeskMoment()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0));
}

QDateTime localMoment(const QString &deskPath)
{
    const QFileInfo info(deskPath);
    if (!info.exists())
        return missingDeskMoment();
    const QDateTime modified = info.lastModified();
    return QDateTime(modified.date(), QTime(modified.time().hour(), modified.time().minute(),
                                            modified.time().second()));
}

std::optional<QDateTime> releaseMoment(const QDate &day, const QString &time)
{
    if (!day.isValid())
        return std::nullopt;
    // Hours and minutes only; the seconds are always zero.
    static const QRegularExpression hhmm(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = hhmm.match(time.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), 0);
    if (!t.isValid())
        return std::nullopt;
    return QDateTime(day, t);
}

bool releaseIsNewer(const std::optional<QDateTime> &release, const QDateTime &local)
{
    return release && release->isValid() && *release > local;
}

QString momentText(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace vellacor::pardelo
