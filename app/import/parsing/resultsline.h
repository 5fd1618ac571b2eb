#pragma once
// One line of the exam results file: splitting it into fields by the file's
// layout, checking it, and the certificate column values it saves.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <optional>

namespace vellacor {

// The first line of the file decides the layout of every line: a header
// naming "id_inscricao" announces the long one (see isHeaderLine).
enum class ResultsLayout {
    Long,   // 24 fields, after a header line
    Short,  // 8 fields, no header
};

int fieldCount(ResultsLayout layout);

// True for a first line that announces the long layout.
inline bool isHeaderLine(QStringView firstLine) { return firstLine.contains(u"id_inscricao"); }

// The text that stands for a missing value, both in the file and in stored
// text columns.
inline QString missingMarker() { return QStringLiteral("NULL"); }

// Field positions, numbered from 1 as the file's documentation numbers them.
namespace longfield {
constexpr int RegistrationNumber = 2;
constexpr int Name = 3;
constexpr int MotherName = 4;
constexpr int Document = 5;
constexpr int IssuerFirstPart = 6;
constexpr int IssuerSecondPart = 7;
constexpr int Street = 8;      // 8..14: street, number, complement, district, city, postal code, state
constexpr int Cpf = 15;
constexpr int BirthDate = 16;
constexpr int FirstGrade = 17; // 17..21: areas 1 to 5
constexpr int CompletionStatus = 22;
constexpr int SchoolingType = 23;
constexpr int EntityName = 24;
} // namespace longfield

namespace shortfield {
constexpr int RegistrationNumber = 1;
constexpr int Document = 2;
constexpr int Name = 3;
constexpr int FirstGrade = 4;  // 4..8: areas 1 to 5
} // namespace shortfield

// The fields of one line. A position that no field reached holds no value
// (not even the marker).
struct ResultsLine {
    ResultsLayout layout = ResultsLayout::Short;
    QList<std::optional<QString>> fields;  // index 0 is field 1

    // position is 1-based; positions outside the layout hold no value.
    std::optional<QString> field(int position) const;
    std::optional<QString> registrationNumber() const;
    std::optional<QString> name() const;
    std::optional<QString> document() const;
    std::optional<QString> grade(int area) const;  // area 1..5
};

// Splits a line at every ";" (no quoting, no trimming). A field empty at its
// ";" becomes the marker; the CPF goes through RetiraSimbolos and the grades
// through TrocaPontoPorVirgula. Fields beyond the layout are dropped. The text
// after the last ";" is, in the long layout, taken unchanged as field 24 when
// field 24 has no value yet; in the short layout it is dropped.
ResultsLine splitResultsLine(QStringView line, ResultsLayout layout);

enum class LineCheck {
    Accepted,
    NoRegistrationNumber,  // the marker, or no field reached the position
    NoName,
    BadGrade,              // a grade that is neither the marker nor a number, or missing
    RegistrationTooLong,   // longer than the column that stores it: cut, it would name another candidate
    ControlCharacter,      // a stored field holds NUL or another control character but the tab
};

// registrationWidth is the width of the column the registration number is
// stored in: the number identifies the row, so it is never cut to fit.
LineCheck checkResultsLine(const ResultsLine &line, qsizetype registrationWidth);
inline bool isAcceptable(const ResultsLine &line, qsizetype registrationWidth)
{
    return checkResultsLine(line, registrationWidth) == LineCheck::Accepted;
}

// One column of a certificate row and the value a saved line gives it.
struct ColumnValue {
    QString column;
    QVariant value;  // a null QVariant means "no value"
};

// The certificate columns a line writes, in the order they are set
// (CODUNIDADE, the current campus, is left to the caller, which sets it last):
//   NUM_INSCRICAO, NOME_INTERESSADO, NOME_MAE, DOCUMENTO, ORGAOEMISSOR,
//   ENDERECO, END_NUMERO, END_COMPLEMENTO, END_BAIRRO, END_CIDADE, END_CEP,
//   END_CIDADE_UF, CPF, DT_NASC, NOTA_1..NOTA_5, SITUACAO_CONCLUSAO,
//   IN_TP_ENSINO, NOME_ENTIDADE, ANO, ANO_1..ANO_4.
const QStringList &certificateColumns();

// The values a line writes, one for each of certificateColumns, in its order.
// Text columns get the field unchanged (the marker as its four letters);
// columns the layout does not carry get no value, which on a re-import clears
// what the row held; ORGAOEMISSOR joins fields 6 and 7 with "/" (a lone "/" in
// the short layout); DT_NASC is the field's text (QString) for the data layer
// to read day/month/year, no value when empty; grades are doubles, no value
// for the marker; ANO is the year text unchanged; ANO_1..ANO_4 get the year
// text too, which the data layer reads as a number (blank places at either
// end are ignored; a year it cannot read makes the save fail).
QList<ColumnValue> certificateColumnValues(const ResultsLine &line, const QString &importYear);

// The question asked before a candidate already imported for the year is
// written again.
QString reimportQuestion(const QString &name, const QString &registrationNumber);

// Written into the error list, followed by the error's own message, when a
// line cannot be saved.
inline QString saveFailurePrefix() { return QStringLiteral("Não foi possível salvar Certificado! "); }
inline QString saveFailureText(const QString &errorMessage) { return saveFailurePrefix() + errorMessage; }

} // namespace vellacor
