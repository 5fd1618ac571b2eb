/*
 * Decides from plain values what the student tab enables, which characters and grades its boxes
 * accept and how the registry text reads. Nothing here remembers anything between calls: the
 * caller passes the earlier control states in and keeps those it gets back.
 * missingRegistryDataMessage belongs before composeRegistryText, which puts empty text for an
 * absent number instead of refusing it. Grades are judged twice, key by key and then as a whole
 * text by typedGrade; refusedGradeMessage explains a text that typedGrade turned down.
 */
#include "studentrecords.h"

#include "certificatetexts.h"
#include "nameformat.h"
#include "normalisation.h"

namespace vellacor::student {

ControlStates statesAfter(PageEvent event, const ControlStates &before)
{
    ControlStates after = before;
    switch (event) {
    case PageEvent::Opened:
        after = ControlStates{};
        break;
    case PageEvent::EditingStarted:
        // The values follow the order of the fields in ControlStates: dataGroup, edit, save,
        // composeText. Reordering the struct would change their meaning without an error.
        after = {true, false, true, true};
        break;
    case PageEvent::Saved:
        // dataGroup keeps its value, so a save without "Editar" leaves the group disabled.
        after.edit = true;
        after.save = false;
        after.composeText = false;
        break;
    case PageEvent::Searched:
    case PageEvent::SaveFailed:
        break;
    }
    return after;
}

QString missingRegistryDataMessage(const RegistryBookData &data)
{
    if (!data.book)
        return QStringLiteral("NÚMERO DE LIVRO NÃO LANÇADO");
    if (!data.sheet)
        return QStringLiteral("NÚMERO DA FOLHA NÃO LANÇADO");
    if (!data.folder)
        return QStringLiteral("NÚMERO DA PASTA NÃO LANÇADO");
    if (!data.date)
        return QStringLiteral("DATA DE REGISTRO NÃO LANÇADA");
    return {};
}

QString composeRegistryText(const QString &templateText, const RegistryBookData &data,
                            const QString &campusName)
{
    QString text = templateText;
    text.replace(QLatin1String("<NR_LIVRO>"), data.book.value_or(QString()).trimmed());
    text.replace(QLatin1String("<NR_FOLHA>"), data.sheet.value_or(QString()).trimmed());
    text.replace(QLatin1String("<NR_PASTA>"), data.folder.value_or(QString()).trimmed());
    text.replace(QLatin1String("<CAMPUS>"), FormatarNome(campusName));
    text.replace(QLatin1String("<DATA_REGISTRO>"), DataExtenso(data.date.value_or(QDate())));
    return text;
}

bool cpfCharacterPasses(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(8) || c == QChar(13);
}

QString cpfDigits(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

bool numberCharacterPasses(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-')
        || c == QLatin1Char(',');
}

bool gradeCharacterPasses(QChar c)
{
    return numberCharacterPasses(c) || c == QLatin1Char('.');
}

namespace {

// The exam's grades run from 0 to 1000; anything else is a typing slip.
bool isOnTheScale(double grade)
{
    return grade >= 0 && grade <= 1000;
}

} // namespace

std::optional<QVariant> typedGrade(const QString &text)
{
    // A null QVariant means "store no grade", while nullopt means "refuse the text"; callers must
    // tell them apart.
    if (text.trimmed().isEmpty())
        return QVariant();
    if (const std::optional<double> grade = readGrade(TrocaPontoPorVirgula(text)); grade && isOnTheScale(*grade))
        return QVariant(*grade);
    return std::nullopt;
}

QString refusedGradeMessage(const QString &text, int area, const QString &areaCaption)
{
    const QString name = areaCaption.section(QLatin1Char('('), 0, 0).trimmed();
    // The scale is not checked again: a text that reads as a number is reported as off it, so call
    // this only for refused texts.
    const QString fault = readGrade(TrocaPontoPorVirgula(text)) ? QStringLiteral("não está entre 0 e 1000")
                                                                : QStringLiteral("não é um número");
    return QStringLiteral("A nota digitada em %1 (área %2), '%3', %4.\n"
                          "Digite a nota com vírgula ou ponto decimal, como 620,5.")
        .arg(name)
        .arg(area)
        .arg(text, fault);
}

} // namespace vellacor::student
