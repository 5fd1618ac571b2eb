#pragma once
// A desk as the main window sets it up, over a database the test prepared:
// its connection, the campus, institution and observation datasets defined as
// the main window defines them and opened, and the certificate dataset.
// Tests that link the certificate library include it.

#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "desk.h"
#include "deskrecords.h"

#include <memory>

namespace vellacor::testing {

struct TestDesk {
    explicit TestDesk(const DatabaseSettings &settings, int campusCode = 1, const QString &profile = "A",
                      const QString &connectionPurpose = "tst")
        : conn(settings, connectionPurpose), campus(conn.name()), institution(conn.name()), observations(conn.name())
    {
        defineCampusRecord(campus);
        campus.setParam("CODUNIDADE", campusCode);
        campus.open();
        defineInstitutionRecord(institution);
        institution.open();
        defineObservations(observations);
        observations.open();
        desk.connectionName = conn.name();
        desk.campusCode = campusCode;
        desk.profile = profile;
        desk.campus = &campus;
        desk.institution = &institution;
        desk.observations = &observations;
        certificates = std::make_unique<CertificateDataset>(desk);
        desk.certificates = certificates.get();
    }

    // As after the main window's first activation: both records in edit
    // state and the certificate dataset's base statement taken.
    void activate()
    {
        campus.edit();
        institution.edit();
        certificates->takeBaseStatement();
    }

    Connection conn;
    Dataset campus;
    Dataset institution;
    Dataset observations;
    Desk desk;
    std::unique_ptr<CertificateDataset> certificates;  // before the datasets it reads are gone
};

} // namespace vellacor::testing
