/*
 * Builds what the desk's pages share on one connection and keeps it for the desk's life. The
 * constructor connects first, then defines and opens the campus, observation and institution
 * records; the certificate dataset is made but not opened. The reopen methods later read a record
 * again and leave it ready for typing.
 */
#include "desk.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "deskrecords.h"
#include "history.h"

namespace vellacor {

Desk::Desk(const DatabaseSettings &settings, const QString &connectionPurpose, int campusCode, const QString &profile)
    : m_connection(std::make_unique<Connection>(settings, connectionPurpose)), m_campusCode(campusCode),
      m_profile(profile)
{
    const QString name = m_connection->name();
    m_campus = std::make_unique<Dataset>(name);
    defineCampusRecord(*m_campus);
    m_campus->setParam("CODUNIDADE", campusCode);
    m_campus->open();

    m_observations = std::make_unique<Dataset>(name);
    defineObservations(*m_observations);
    m_observations->open();

    m_institution = std::make_unique<Dataset>(name);
    defineInstitutionRecord(*m_institution);
    m_institution->open();

    // Built last, because it takes this desk by reference and works on the connection and records
    // made above.
    m_certificates = std::make_unique<CertificateDataset>(*this);
}

// Defined here, where the types only declared in the header are complete, so unique_ptr can delete
// them.
Desk::~Desk() = default;

QString Desk::connectionName() const
{
    return m_connection->name();
}

void Desk::setUser(qint64 user)
{
    m_user = user;
    if (user > 0)  // 0: no staff member named; the system account stays recorded
        history::setUser(connectionName(), QString::number(user));
}

void Desk::reopenCampusRecord()
{
    Dataset &record = *m_campus;
    record.close();
    record.setParam("CODUNIDADE", m_campusCode);
    record.open();
    if (!record.isEditing())
        record.edit();
}

void Desk::reopenInstitutionRecord()
{
    Dataset &record = *m_institution;
    record.close();
    record.open();
    if (record.isEmpty())
        record.insert();
    else
        record.edit();
}

} // namespace vellacor
