#pragma once
// A desk as the main window sets it up, over a database the test prepared:
// its connection, the campus, institution and observation datasets opened,
// and the certificate dataset. Tests that link the desk library include it.

#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "desk.h"
#include "testrows.h"

namespace vellacor::testing {

struct TestDesk {
    explicit TestDesk(const DatabaseSettings &settings, int campusCode = 1, const QString &profile = "A",
                      const QString &connectionPurpose = "tst")
        : desk(settings, connectionPurpose, campusCode, profile)
    {
    }

    // As after the main window's first activation: both records in edit
    // state and the certificate dataset's base statement taken.
    void activate()
    {
        campus.edit();
        institution.edit();
        certificates->takeBaseStatement();
    }

    // Rows written over the desk's connection (testrows.h).
    void addCertificate(const QVariantMap &values) const { insertCertificate(conn.name(), values); }
    void addCandidate(const QString &number, const QString &name, const QString &year = QStringLiteral("2012"),
                      int campusCode = 1) const
    {
        insertCandidate(conn.name(), number, name, year, campusCode);
    }

    Desk desk;
    Connection &conn = desk.connection();
    Dataset &campus = *desk.campus();
    Dataset &institution = *desk.institution();
    Dataset &observations = *desk.observations();
    CertificateDataset *const certificates = desk.certificates();
};

} // namespace vellacor::testing
