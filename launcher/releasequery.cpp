/*
 * Finds the release recorded for an application key and weighs it against the desk file's own
 * time. checkForUpdate reads the desk's moment, then the joined program and note rows, and fuses
 * the row's day and time text into one moment. Its result is a plain value, so releaseIsNewer and
 * releaseText work later without the database. With no usable release, releaseMoment stays empty
 * and the text is empty too.
 */
#include "releasequery.h"

#include "dataset.h"
#include "moments.h"

#include <QStringList>

namespace vellacor::pardelo {

namespace {
// The join on code, day and time passes over notes of other releases: a program row at 10:30 with
// its only note at 10:31 yields nothing.
const char *releaseSql =
    "SELECT U.DATA_ATUALIZACAO, U.TIME_ATUALIZACAO, U.TEXTO_ATUALIZACAO "
    "FROM GER_ATUALIZACOES U "
    "JOIN GER_APLICACOES A ON A.CODAPLICACAO = U.CODAPLICACAO "
    "AND A.DATA_ATUALIZACAO = U.DATA_ATUALIZACAO AND A.TIME_ATUALIZACAO = U.TIME_ATUALIZACAO "
    "WHERE A.EXECUTAVEL = :EXECUTAVEL";
} // namespace

QString parameterErrorMessage()
{
    return QStringLiteral("ERRO NOS PARÂMETROS DE ATUALIZAÇÃO. FAVOR INFORMA A ÁREA DE TI");
}

std::optional<ReleaseRecord> findRelease(const QString &connectionName, const QString &applicationKey)
{
    Dataset ds(connectionName);
    ds.setSql(QString::fromLatin1(releaseSql));
    ds.setParam(QStringLiteral("EXECUTAVEL"), applicationKey);
    ds.open();
    if (ds.isEmpty())
        return std::nullopt;
    ds.first();
    return ReleaseRecord{ds.value(QStringLiteral("DATA_ATUALIZACAO")).toDateTime().date(),
                         ds.value(QStringLiteral("TIME_ATUALIZACAO")).toString(),
                         ds.value(QStringLiteral("TEXTO_ATUALIZACAO")).toString()};
}

bool UpdateCheck::releaseIsNewer() const
{
    // The qualified name reaches the free function, which this member of the same name would
    // otherwise hide.
    return pardelo::releaseIsNewer(releaseMoment, localMoment);
}

QString UpdateCheck::releaseText(const QString &applicationKey) const
{
    if (!releaseMoment)
        return {};
    QString shownNote = note;
    // The pair goes first: replacing lone returns first would turn one CRLF into two line breaks.
    shownNote.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringList{QString(), QStringLiteral("SISTEMA: ") + applicationKey, QString(),
                       QStringLiteral("Data: ") + momentText(*releaseMoment), QString(), shownNote}
        .join(QLatin1Char('\n'));
}

UpdateCheck checkForUpdate(const QString &connectionName, const QString &applicationKey, const QString &deskPath)
{
    UpdateCheck check;
    check.localMoment = localMoment(deskPath);
    if (const auto release = findRelease(connectionName, applicationKey)) {
        // A time that cannot be read leaves the moment empty: the same
        // parameter error as a missing row.
        check.releaseMoment = releaseMoment(release->day, release->time);
        if (check.releaseMoment)
            check.note = release->note;
    }
    return check;
}

} // namespace vellacor::pardelo
