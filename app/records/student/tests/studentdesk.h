#pragma once
// A desk as the main window sets it up after the login, over a demo database:
// the campus record of the current campus and the institution record, both in
// edit state, the certificate dataset with its base statement taken, and a
// second connection that stands for another workstation.

#include "certificatedataset.h"
#include "connection.h"
#include "desk.h"
#include "testdb.h"
#include "testdesk.h"
#include "testrows.h"

#include <QTemporaryDir>
#include <memory>

namespace vellacor::testing {

class StudentDesk {
public:
    // A new demo database.
    explicit StudentDesk(Dialect driver, int campusCode = 1)
        : settings(freshDatabase(driver, dir, true)), main(settings, campusCode, "A", "TfrmPrincipal"),
          other(settings, "OtherWorkstation")
    {
        main.activate();
    }

    // The program started again over a database that already holds data.
    explicit StudentDesk(const DatabaseSettings &existing, int campusCode = 1)
        : settings(existing), main(settings, campusCode, "A", "TfrmPrincipal"), other(settings, "OtherWorkstation")
    {
        main.activate();
    }

    // Rows written by the other workstation (testrows.h).
    void addCertificate(const QVariantMap &values) { insertCertificate(other.name(), values); }
    void addCandidate(const QString &number, const QString &name, const QString &year, int campusCode = 1)
    {
        insertCandidate(other.name(), number, name, year, campusCode);
    }

    // One stored column of a certificate row, read afresh by the other workstation.
    QVariant stored(const QString &number, const QString &year, const QString &column)
    {
        Dataset ds(other.name());
        ds.setSql("SELECT * FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = :N AND ANO = :A");
        ds.setParam("N", number);
        ds.setParam("A", year);
        ds.open();
        return ds.isEmpty() ? QVariant() : ds.value(column);
    }

    QTemporaryDir dir;
    DatabaseSettings settings;
    TestDesk main;     // the main window's connection and datasets
    Connection other;  // another workstation
    Connection &conn = main.conn;
    Dataset &campus = main.campus;
    Dataset &institution = main.institution;
    Desk &desk = main.desk;
    CertificateDataset *const certificates = main.certificates;
};

} // namespace vellacor::testing
