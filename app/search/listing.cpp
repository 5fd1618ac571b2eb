/*
 * Turns a search result and the choices behind it into a paged report, and words those choices as
 * a file name and as a sheet title. The report draws its lines from the result through a data
 * source, while its captions are passed in as finished texts. The two naming functions work on
 * text alone and need no open result.
 */
#include "listing.h"

#include "documents.h"
#include "reportdata.h"

namespace vellacor::search {

std::shared_ptr<const report::PagedDocument> listingDocument(const Dataset &result, const QString &campusText,
                                                             const QString &yearText, Ordering ordering)
{
    report::ReportInput input;
    input.rows = input.hold(std::make_shared<report::DatasetSource>(result));
    input.captions = {{report::caption::ListingCampus, campusText},
                      {report::caption::ListingYear, yearText},
                      {report::caption::ListingOrder, orderingText(ordering)}};
    return std::make_shared<const report::PagedReport>(report::listing(), input);
}

QString listingFileName(const QString &campusText, const QString &yearText)
{
    // Lower-case letters and digits of the choices' texts, without accents,
    // each run of anything else one hyphen ("<< TODAS AS UNIDADES >>" -> "todas-as-unidades").
    const auto part = [](const QString &text) {
        QString out;
        // Decomposition splits an accented letter into its base and a mark. The mark adds nothing,
        // not even a hyphen, so "São José" gives "sao-jose".
        for (const QChar c : text.normalized(QString::NormalizationForm_D))
            if (c.isLetterOrNumber() && c.unicode() < 128)
                out += c.toLower();
            else if (!c.isMark() && !out.isEmpty() && !out.endsWith(u'-'))
                out += u'-';
        return out.endsWith(u'-') ? out.chopped(1) : out;
    };
    return QStringLiteral("certificados-%1-%2").arg(part(campusText), part(yearText));
}

QString listingTitle(const QString &campusText, const QString &yearText)
{
    const QString year = yearText.trimmed().isEmpty() || yearText == QLatin1String(allYearsText)
                             ? QStringLiteral("todos os anos")
                             : yearText.simplified();
    QString campus = campusText.trimmed().isEmpty() || campusText == QLatin1String(allCampusesText)
                         ? QStringLiteral("Todas as unidades")
                         : campusText.simplified();
    campus.truncate(std::max<qsizetype>(0, 31 - 1 - year.size()));
    return (campus.trimmed() + u' ' + year).trimmed();
}

} // namespace vellacor::search
