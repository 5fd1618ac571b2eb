#pragma once
// The rules of the "Dados do Aluno" tab that need no window: which controls
// each event leaves enabled, the registry text composed from the registry-book
// data, and the characters the CPF, year and grade boxes accept.

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

namespace vellacor::student {

// ------------------------------------------------------------ enabled state

// The controls whose enabled state the tab manages.
struct ControlStates {
    bool dataGroup = false;    // "Dados do Aluno:" (gbDadosAlunos)
    bool edit = true;          // "Editar"
    bool save = true;          // "&Gravar"
    bool composeText = false;  // "Atualiza Texto"

    friend bool operator==(const ControlStates &, const ControlStates &) = default;
};

enum class PageEvent {
    Opened,          // the window has just been created
    EditingStarted,  // "Editar" put the current row into editing
    Saved,           // "&Gravar" wrote the row and reopened the grid
    Searched,        // a search, whatever it found
    SaveFailed,      // "&Gravar" showed its error box
};

// The states the event leaves, from the states before it. Only "Editar" and a
// successful save change anything; the group is never disabled again once
// "Editar" has enabled it.
ControlStates statesAfter(PageEvent event, const ControlStates &before);

// ------------------------------------------------------------ registry text

// The registry-book columns of a certificate row; nullopt where the column
// holds no value (a text of blanks is a value).
struct RegistryBookData {
    std::optional<QString> book;    // NR_LIVRO
    std::optional<QString> sheet;   // NR_FOLHA
    std::optional<QString> folder;  // NR_PASTA
    std::optional<QDate> date;      // DATA_REG
};

// The message for the first column without value, checked in the order book,
// sheet, folder, date; empty when every column has a value.
QString missingRegistryDataMessage(const RegistryBookData &data);

// The template with "<NR_LIVRO>", "<NR_FOLHA>", "<NR_PASTA>", "<CAMPUS>" and
// "<DATA_REGISTRO>" replaced, in that order and at every place, by the trimmed
// book, sheet and folder numbers, the campus name as printed (FormatarNome)
// and the registry date in words (DataExtenso). Placeholders match exactly,
// case included; every other character of the template is copied unchanged.
QString composeRegistryText(const QString &templateText, const RegistryBookData &data,
                            const QString &campusName);

// ------------------------------------------------------------ typed characters

// CPF box: digits, backspace (8) and Enter (13) pass; everything else is
// dropped, so a CPF is typed as bare digits.
bool cpfCharacterPasses(QChar c);
// The text with every character the CPF box refuses removed (pasted text).
QString cpfDigits(const QString &text);

// Year boxes: digits, "+", "-" and the decimal comma.
bool numberCharacterPasses(QChar c);
// Grade boxes: the same and the decimal point, since a grade, as in the
// results file, may be written with either separator.
bool gradeCharacterPasses(QChar c);

// ------------------------------------------------------------ typed grades

// A grade box's text read as the importer reads the results file's grades
// ("620,5" and "620.5" are the same number); a blank box holds no grade
// (a null value). Nothing when the text is not a grade, or one off the
// exam's scale of 0 to 1000.
std::optional<QVariant> typedGrade(const QString &text);

// The message refusing a grade box's text. The box is named by its area's
// caption (what precedes the subjects in brackets) and number.
QString refusedGradeMessage(const QString &text, int area, const QString &areaCaption);

} // namespace vellacor::student
