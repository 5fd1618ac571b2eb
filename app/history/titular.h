#pragma once
// A person's own data, on request (the data subject's right of access):
// everything stored about the holder of a CPF, gathered from the certificate
// rows of every campus and year, the prints of those rows with their codes
// and states, and the history of those rows; written as one PDF and one
// JSON file. Nothing about anyone else: no other candidate's row, and of the
// staff only that the office wrote, never who or from which workstation.

#include "history.h"
#include "printregister.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace vellacor::titular {

struct CertificateData {
    QList<std::pair<QString, QVariant>> columns;  // the row's columns with a value, in table order
    QString registration, year;
    int campus = 0;
    QString campusName;
    QList<verification::PrintRecord> prints;  // newest first
    QList<history::Change> changes;           // newest first
};

struct PersonalData {
    QString cpf;  // 11 digits
    QDateTime gatheredAt;
    QList<CertificateData> certificates;
    bool isEmpty() const { return certificates.isEmpty(); }
};

// The digits of a typed CPF ("123.456.789-01" or bare); empty unless there are 11.
QString cpfDigits(const QString &typed);

// Throws DbError.
PersonalData gather(const QString &connectionName, const QString &cpf);

// Each writes the whole file or leaves none; false with `error` set when it cannot.
bool writeJson(const PersonalData &data, const QString &path, QString *error);
bool writePdf(const PersonalData &data, const QString &path, QString *error);
// Both, the JSON beside the PDF with the same name ("titular.pdf", "titular.json").
bool writeReport(const PersonalData &data, const QString &pdfPath, QString *error);
QString jsonPathFor(const QString &pdfPath);

} // namespace vellacor::titular
