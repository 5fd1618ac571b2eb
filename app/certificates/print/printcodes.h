#pragma once
// The verification codes of one print: a new code for every candidate of a
// document that is handed out (the certificate and the two declarations),
// the lines and QR address the layouts print, and the entries the print
// register keeps once the pages are really printed or saved.

#include "documents.h"
#include "printregister.h"
#include "reportdata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vellacor {

// The certificate (back, or front and back) and the two declarations carry a
// code; the front alone and the registry-book pages stay in the office.
bool carriesVerificationCode(report::Document document);

// Whether the page at `index` (from 0) of a print of the document shows the
// codes of its rows: every page of a document with a code, but of the front
// and back only the backs.
bool pageCarriesCode(report::Document document, int index);

// The certificate rows with the verification fields of one print added:
// each row's code is made when it is first needed (the row's page is laid
// out, or delivered) and stays the same for the print.
class CodedRows : public report::DataSource {
public:
    // `printed` false: the installation prints no code (the fields are empty).
    CodedRows(const report::DataSource &rows, QString address, bool printed);

    int rowCount() const override { return m_rows.rowCount(); }
    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;

    // The row's code, new from the cryptographic source the first time.
    QString code(int row) const;

private:
    QString added(int row, const QString &field, bool *isAdded) const;

    const report::DataSource &m_rows;
    QString m_address;
    bool m_printed;
    mutable QHash<int, QString> m_codes;
};

// The register's entry of a row of a print: what its page prints.
verification::PrintEntry printEntry(const CodedRows &rows, int row, report::Document document, int campus);

} // namespace vellacor
