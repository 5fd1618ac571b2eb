#pragma once
// The texts printed on the certificate documents, composed from one
// certificate row and the values of the print tab. Everything here is a pure
// function, so the texts are the same whatever database the row came from.
//
// A missing value contributes nothing to a text (as in SQL concatenation,
// where a null piece is dropped); the fixed pieces keep their exact
// characters: the degree sign of "n°" and the ordinal sign of "nº" are
// different characters and are never interchanged.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace vellacor {

enum class RectorChoice { Rector, ActingRector };

// The boxes of the print tab, as typed (never trimmed, except the copy
// number, whose label is built from its trimmed text).
struct PrintValues {
    QString date = QStringLiteral("20 de março de 2011");  // edData: issue date
    QString copy;                                           // EDVia: copy number
    RectorChoice rector = RectorChoice::Rector;             // RGReitor
    QString year = QStringLiteral("    ");                  // meAno: an untouched four-place box
    QString registryClerk;                                  // edServidorRegistro
    QString academicManager;                                // edGerenteApoioAcademico
    QString folder;                                         // edPastaRegistro
    QString book;                                           // edLivro
    QString sheet;                                          // edFolha
};

// What the texts quote from the current campus record.
struct CampusFacts {
    QString city;  // CIDADE
    QString name;  // NOME
};

// What the texts quote from the institution record.
struct InstitutionFacts {
    QString rectorName, rectorAct, rectorSex;        // NOME_REITOR, PORTARIA_REITOR, SEXO_REITOR
    QString actingName, actingAct, actingSex;        // ..._EXERCICIO
};

// The values the composed texts take from the print tab and the records, as
// the certificate dataset opens (certificateInputs).
struct CertificateInputs {
    QString date;              // campus CIDADE, ", ", edData
    QString rectorName;        // NOME_REITOR or NOME_REITOR_EXERCICIO, by RGReitor
    QString rectorTitle;       // from RGReitor and the chosen rector's SEXO_...
    QString rectorAct;         // PORTARIA_REITOR or PORTARIA_REITOR_EXERCICIO, by RGReitor
    QString copyLabel;         // from EDVia
    QString registryClerk;     // edServidorRegistro
    QString academicManager;   // edGerenteApoioAcademico
    QString institution;       // campus NOME
    QString year;              // meAno
    QString folder;            // edPastaRegistro
    QString book;              // edLivro
    QString sheet;             // edFolha
};

// The columns of a certificate row the texts use; a null QString (or no
// value) is a missing value.
struct CertificateFacts {
    QString name;          // NOME_INTERESSADO
    QString cpf;           // CPF
    QString document;      // DOCUMENTO
    QString issuer;        // ORGAOEMISSOR
    QString birthCity;     // CIDADENASC
    QString birthState;    // ESTADONASC
    QString sex;           // SEXO
    QDate birthDate;       // DT_NASC (invalid: missing)
    QDate completionDate;  // DT_CONCLUSAO_ENS_MEDIO (invalid: missing)
    std::optional<double> grades[5];  // NOTA_1 .. NOTA_5
};

// "" for a blank copy number or "1", else the trimmed text and "ª via".
QString copyLabel(const QString &copyBox);
// The signing title; the sex must be exactly "Masculino" for the masculine one.
QString rectorTitle(RectorChoice choice, const QString &sex);
CertificateInputs certificateInputs(const PrintValues &print, const CampusFacts &campus,
                                    const InstitutionFacts &institution);

// Characters 1-3, ".", 4-6, ".", 7-9, "-", 10-11, blanks at both ends removed.
QString groupedCpf(const QString &cpf);
// "DD/MM/YYYY"; empty for a missing date.
QString shortDate(const QDate &date);
// Lower-case Portuguese month name, 1 = "janeiro"; empty outside 1..12.
QString monthName(int month);
// The day as a plain number, " de ", the month's name, " de ", the year:
// "1 de março de 2013". Empty for a missing date.
QString DataExtenso(const QDate &date);
// The date an issue date box names: as DataExtenso writes it ("1 de março de
// 2013", "1º de março" too, the month's name in any case) or "01/03/2013".
// Nothing for any other text, a misspelt month included.
std::optional<QDate> issueDateOf(const QString &dateBox);

// "Aprovado(a)" from 400 (areas 1 to 4) or 500 (area 5, the essay) up;
// "Reprovado(a)" below and for a missing grade.
QString areaResult(int area, std::optional<double> grade);
QString sexInitial(const QString &sex);

QString certificateText(const CertificateFacts &row, const CertificateInputs &in);              // TEXTO
QString proficiencyDeclarationText(const CertificateFacts &row, const CertificateInputs &in);    // DECLARACAO
QString registryFrontText();                                                                    // FRENTE_LIVRO_REGISTRO
QString registryBackText(const CertificateFacts &row, const CertificateInputs &in);             // VERSO_LIVRO_REGISTRO
QString enrolmentDeclarationText(const CertificateFacts &row);                                  // DECLARACAO_MATRICULA

// The names of the composed columns, in their order, and their values for
// one row in the same order.
const QStringList &composedColumnNames();
QStringList composedColumns(const CertificateFacts &row, const CertificateInputs &in);

} // namespace vellacor
