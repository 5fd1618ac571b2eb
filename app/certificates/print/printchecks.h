#pragma once
// What would make a print a wrong legal document, found before it goes on:
// an issue date that is no date, more than 30 days old or still to come; a
// blank exam year where the texts quote it; candidates without birthplace or
// birth date where the certificate states them. The print tab asks once
// whether to go on; the command line refuses unless told to go on.

#include "certificatetexts.h"
#include "documents.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellacor {

// Days an issue date may lie before the day of the print.
inline constexpr int IssueDateDaysBack = 30;

// Whether the document's texts quote the year box ("realizado em 2012").
bool quotesYearBox(report::Document document);
// Whether the document's texts state the candidate's birthplace and birth date.
bool statesBirthData(report::Document document);

// What is off in the print values of the document, printed on `today`.
QStringList valueConcerns(report::Document document, const PrintValues &values, const QDate &today);

struct NamedCandidate {
    QString registration;  // NUM_INSCRICAO
    QString name;          // NOME_INTERESSADO
};
// The concern about candidates without birthplace or birth date, naming the
// first of them; empty when there are none.
QString birthDataConcern(const QList<NamedCandidate> &candidates);

namespace printmessages {
// The tab's question, and its buttons: not printing is the default.
QString concernsQuestion(const QStringList &concerns);
inline const QStringList ConcernButtons = {QStringLiteral("&Não imprimir"), QStringLiteral("&Imprimir assim mesmo")};
inline constexpr int GoOnButton = 1;
// The command line's refusal.
QString concernsRefusal(const QStringList &concerns);
} // namespace printmessages

} // namespace vellacor
