/*
 * Decides what is doubtful about a print and words it in Portuguese for the person printing. Two
 * predicates tell which documents a check applies to, the concern functions return phrases, and
 * the printmessages functions wrap a list of phrases into a question or a refusal. Nothing here
 * stops a print: an empty list or string means nothing was found, and the caller decides what to
 * do with the rest.
 */
#include "printchecks.h"

namespace vellacor {

using report::Document;

bool quotesYearBox(Document document)
{
    return document == Document::CertificateFront || document == Document::CertificateFrontAndBack
           || document == Document::PartialDeclaration;
}

bool statesBirthData(Document document)
{
    return document == Document::CertificateFront || document == Document::CertificateFrontAndBack;
}

QStringList valueConcerns(Document document, const PrintValues &values, const QDate &today)
{
    QStringList concerns;
    const QString typed = values.date.simplified();
    const std::optional<QDate> issued = issueDateOf(typed);
    // The three branches exclude one another, so the date gives at most one concern, and *issued
    // is read only once it is known to hold a date. On 31 March, 1 March is 30 days back and
    // passes; the day before it is 31 back and is reported.
    if (!issued)
        concerns << QStringLiteral("a data de emissão \"%1\" não é uma data como \"%2\"").arg(typed, DataExtenso(today));
    else if (*issued > today)
        concerns << QStringLiteral("a data de emissão (%1) é posterior a hoje").arg(typed);
    else if (issued->daysTo(today) > IssueDateDaysBack)
        concerns << QStringLiteral("a data de emissão (%1) é de mais de %2 dias atrás").arg(typed).arg(IssueDateDaysBack);
    if (quotesYearBox(document) && values.year.trimmed().isEmpty())
        concerns << QStringLiteral("o ano está em branco: os textos sairão sem o ano do exame (\"realizado em .\")");
    return concerns;
}

QString birthDataConcern(const QList<NamedCandidate> &candidates)
{
    constexpr int named = 10;
    if (candidates.isEmpty())
        return {};
    QStringList who;
    for (const NamedCandidate &c : candidates.mid(0, named))
        who << QStringLiteral("%1 (inscrição %2)").arg(c.name, c.registration);
    QString concern = candidates.size() == 1
                          ? QStringLiteral("1 candidato sem naturalidade ou data de nascimento: ")
                          : QStringLiteral("%1 candidatos sem naturalidade ou data de nascimento: ").arg(candidates.size());
    concern += who.join(QStringLiteral(", "));
    // With 12 candidates the first ten are named and the text ends in " e mais 2"; with exactly
    // ten nothing is added.
    if (candidates.size() > named)
        concern += QStringLiteral(" e mais %1").arg(candidates.size() - named);
    return concern;
}

namespace printmessages {

namespace {
QString listed(const QStringList &concerns, const QString &lineBreak)
{
    QString out;
    for (const QString &c : concerns)
        out += lineBreak + QStringLiteral("- ") + c;
    return out;
}
} // namespace

QString concernsQuestion(const QStringList &concerns)
{
    return QStringLiteral("Confira antes de imprimir:") + listed(concerns, QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nImprimir assim mesmo?");
}

QString concernsRefusal(const QStringList &concerns)
{
    return QStringLiteral("A impressão não foi feita. Confira:") + listed(concerns, QStringLiteral("\n"))
           + QStringLiteral("\nPara imprimir assim mesmo, use --force.");
}

} // namespace printmessages

} // namespace vellacor
