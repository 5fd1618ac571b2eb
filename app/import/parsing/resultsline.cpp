/*
 * Cuts a results line into numbered fields, judges whether they can become a certificate row and
 * lays them out as column values. Fields are normalised once, at the split, so the check and the
 * stored values see the same text. A field the line never reached is unset, while one left empty
 * between separators holds the missing marker, and the two are judged differently.
 * certificateColumnValues checks nothing itself, so a line should pass checkResultsLine first.
 */
#include "resultsline.h"

#include <algorithm>

#include "normalisation.h"


namespace vellacor {
namespace {

constexpr int kAreas = 5;

// Areas count from 1, so area 1 lands on FirstGrade itself and area 5 on FirstGrade + 4.
int gradePosition(ResultsLayout layout, int area)
{
    return (layout == ResultsLayout::Long ? longfield::FirstGrade : shortfield::FirstGrade) + area - 1;
}

bool isGradePosition(ResultsLayout layout, int position)
{
    const int first = gradePosition(layout, 1);
    return position >= first && position < first + kAreas;
}

// Works by position, not by content: a "." is changed only in a grade or the long layout's CPF,
// and stays in names and addresses.
QString normalised(QString field, ResultsLayout layout, int position)
{
    if (layout == ResultsLayout::Long && position == longfield::Cpf)
        return RetiraSimbolos(field);
    if (isGradePosition(layout, position))
        return TrocaPontoPorVirgula(field);
    return field;
}

QVariant textValue(const std::optional<QString> &field)
{
    return field ? QVariant(*field) : QVariant();
}

// A grade that does not read gives null, just like a missing one. Only checkResultsLine tells the
// two apart, by refusing the line.
QVariant gradeValue(const std::optional<QString> &field)
{
    if (!field || *field == missingMarker())
        return {};
    if (const auto grade = readGrade(*field))
        return *grade;
    return {};
}

// NUL cannot be stored in a PostgreSQL text, and no C0 control character but
// the tab can be written into the documents and workbooks the rows end up in.
bool holdsControlCharacter(const QString &field)
{
    return std::any_of(field.cbegin(), field.cend(),
                       [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); });
}

} // namespace

int fieldCount(ResultsLayout layout)
{
    return layout == ResultsLayout::Long ? 24 : 8;
}

std::optional<QString> ResultsLine::field(int position) const
{
    // Positions count from 1 and the list from 0. Out of range gives the same result as a field
    // the line did not reach.
    if (position < 1 || position > fields.size())
        return std::nullopt;
    return fields.at(position - 1);
}

std::optional<QString> ResultsLine::registrationNumber() const
{
    return field(layout == ResultsLayout::Long ? longfield::RegistrationNumber : shortfield::RegistrationNumber);
}

std::optional<QString> ResultsLine::name() const
{
    return field(layout == ResultsLayout::Long ? longfield::Name : shortfield::Name);
}

std::optional<QString> ResultsLine::document() const
{
    return field(layout == ResultsLayout::Long ? longfield::Document : shortfield::Document);
}

std::optional<QString> ResultsLine::grade(int area) const
{
    // Without this check area 0 would return whichever field stands just before the grades.
    if (area < 1 || area > kAreas)
        return std::nullopt;
    return field(gradePosition(layout, area));
}

ResultsLine splitResultsLine(QStringView line, ResultsLayout layout)
{
    ResultsLine result;
    result.layout = layout;
    const int count = fieldCount(layout);
    // Every field starts unset; the loop fills those closed by a ";", so what stays unset shows
    // where a line was cut short.
    result.fields.resize(count);

    int next = 1;  // the position the next closed field goes to
    qsizetype fieldStart = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char(';'))
            continue;
        // Fields beyond the layout's count are ignored. In the short layout "A;;B" sets field 1 to
        // "A" and field 2 to the missing marker; "B" has no closing ";" and is dropped, leaving
        // fields 3 to 8 unset.
        if (next <= count) {
            const QStringView text = line.sliced(fieldStart, i - fieldStart);
            QString value = text.isEmpty() ? missingMarker() : text.toString();
            // The marker is normalised like other text, so it must hold no ".": otherwise an empty
            // grade would no longer compare equal to it.
            result.fields[next - 1] = normalised(std::move(value), layout, next);
            ++next;
        }
        fieldStart = i + 1;
    }

    // The last field of the long layout may end the line without its ";".
    if (layout == ResultsLayout::Long && !result.fields[longfield::EntityName - 1])
        result.fields[longfield::EntityName - 1] = line.sliced(fieldStart).toString();
    return result;
}

// The first failing test decides the answer, so a line with neither name nor valid grades is
// reported as NoName.
LineCheck checkResultsLine(const ResultsLine &line, qsizetype registrationWidth)
{
    const auto number = line.registrationNumber();
    if (!number || *number == missingMarker())
        return LineCheck::NoRegistrationNumber;
    const auto name = line.name();
    if (!name || *name == missingMarker())
        return LineCheck::NoName;
    for (int area = 1; area <= kAreas; ++area) {
        const auto grade = line.grade(area);
        // A grade left empty is accepted, but one the line never reached is not, so a truncated
        // line fails here.
        if (!grade || (*grade != missingMarker() && !isGrade(*grade)))
            return LineCheck::BadGrade;
    }
    // Counted in UTF-16 units; a number exactly as long as the width passes.
    if (number->size() > registrationWidth)
        return LineCheck::RegistrationTooLong;
    // Field 1 of the long layout is never stored.
    const int firstStored = line.layout == ResultsLayout::Long ? 2 : 1;
    for (int position = firstStored; position <= line.fields.size(); ++position)
        if (const auto &f = line.fields.at(position - 1); f && holdsControlCharacter(*f))
            return LineCheck::ControlCharacter;
    return LineCheck::Accepted;
}

// The order is a contract with certificateColumnValues, which pairs values with these names by
// position alone.
const QStringList &certificateColumns()
{
    static const QStringList columns = {
        "NUM_INSCRICAO", "NOME_INTERESSADO", "NOME_MAE", "DOCUMENTO", "ORGAOEMISSOR",
        "ENDERECO", "END_NUMERO", "END_COMPLEMENTO", "END_BAIRRO", "END_CIDADE", "END_CEP", "END_CIDADE_UF",
        "CPF", "DT_NASC", "NOTA_1", "NOTA_2", "NOTA_3", "NOTA_4", "NOTA_5",
        "SITUACAO_CONCLUSAO", "IN_TP_ENSINO", "NOME_ENTIDADE", "ANO", "ANO_1", "ANO_2", "ANO_3", "ANO_4",
    };
    return columns;
}

QList<ColumnValue> certificateColumnValues(const ResultsLine &line, const QString &importYear)
{
    const bool isLong = line.layout == ResultsLayout::Long;
    // A column the layout does not carry has no field, hence no value.
    const auto longOnly = [&](int position) { return isLong ? line.field(position) : std::nullopt; };

    // Each value goes to the next of the columns, in their order.
    const QStringList &columns = certificateColumns();
    QList<ColumnValue> values;
    values.reserve(columns.size());
    // The count of values so far picks the column: the first add goes to NUM_INSCRICAO, the second
    // to NOME_INTERESSADO. Leaving out or swapping an add would shift data into the wrong columns.
    const auto add = [&](QVariant value) { values.append({columns.at(values.size()), std::move(value)}); };

    add(textValue(line.registrationNumber()));
    add(textValue(line.name()));
    add(textValue(longOnly(longfield::MotherName)));
    add(textValue(line.document()));
    // The "/" is written even when a part is missing, so this column is never null: the short
    // layout stores just "/".
    add(QString(longOnly(longfield::IssuerFirstPart).value_or(QString()) + QLatin1Char('/')
                + longOnly(longfield::IssuerSecondPart).value_or(QString())));
    // Street, number, complement, district, city, postal code, state.
    for (int position = longfield::Street; position < longfield::Cpf; ++position)
        add(textValue(longOnly(position)));
    add(textValue(longOnly(longfield::Cpf)));

    const auto birthDate = longOnly(longfield::BirthDate);
    // An empty birth date is stored as null, whereas textValue keeps empty text as it is.
    add(birthDate && !birthDate->isEmpty() ? QVariant(*birthDate) : QVariant());

    for (int area = 1; area <= kAreas; ++area)
        add(gradeValue(line.grade(area)));

    add(textValue(longOnly(longfield::CompletionStatus)));
    add(textValue(longOnly(longfield::SchoolingType)));
    add(textValue(longOnly(longfield::EntityName)));

    add(importYear);  // ANO
    // ANO_1..ANO_4; ANO_5 is left as it is.
    for (int k = 1; k <= 4; ++k)
        add(importYear);
    // 5 identity values, 7 of the address, CPF and birth date, 5 grades, 3 of schooling and 5
    // years make the 27 columns. Q_ASSERT does nothing in builds that define QT_NO_DEBUG.
    Q_ASSERT(values.size() == columns.size());
    return values;
}

QString reimportQuestion(const QString &name, const QString &registrationNumber)
{
    // Joined with + instead of arg(), so a "%1" in a name from the file stays as written.
    return QStringLiteral("Já foi feita importação para o interessado ") + name
        + QStringLiteral(". Inscrição nº ") + registrationNumber + QStringLiteral(" Deseja importar novamente?");
}

} // namespace vellacor
