#pragma once
// What the desk's pages share, with no window: the main window's connection,
// the logged-in user's campus and profile, the standing datasets and the
// coordinator's title. Built by the main window, vellacor-cli, the test desks
// and the benchmarks alike. Pages read the campus code when an action runs, so
// a campus change applies to every later search, import and print.

#include <QString>
#include <memory>

namespace vellacor {

class CertificateDataset;
class Connection;
class Dataset;
struct DatabaseSettings;

class Desk {
public:
    // Connects (throws DbError when the database cannot be reached), opens
    // the campus record of `campusCode`, the observations and the institution
    // record, and defines the certificate dataset (opened by the tabs).
    Desk(const DatabaseSettings &settings, const QString &connectionPurpose, int campusCode = 0,
         const QString &profile = {});
    ~Desk();
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    Connection &connection() const { return *m_connection; }
    QString connectionName() const;

    int campusCode() const { return m_campusCode; }  // current CODUNIDADE
    void setCampusCode(int code) { m_campusCode = code; }
    QString profile() const { return m_profile; }
    void setProfile(const QString &profile) { m_profile = profile; }
    qint64 user() const { return m_user; }  // the logged-in staff member's registration number
    // Also the user the history records with the desk's writes.
    void setUser(qint64 user);
    // Profile "A" may change campus and edit the observations.
    bool isAdministrator() const { return m_profile == QLatin1String("A"); }

    Dataset *campus() const { return m_campus.get(); }                    // QryUnidades, in edit state once reopened
    Dataset *institution() const { return m_institution.get(); }          // QryEnem_AreasConhecimento
    Dataset *observations() const { return m_observations.get(); }        // QryEnem_Observacoes, shared with the print
    CertificateDataset *certificates() const { return m_certificates.get(); }  // QryEnem_Certificado

    // The coordinator's title chosen on the campus page ("Cargo: "); kept for the run.
    QString coordinatorTitle() const { return m_coordinatorTitle; }
    void setCoordinatorTitle(const QString &title) { m_coordinatorTitle = title; }

    // Reopens the campus record for the current campus and puts it into edit state.
    void reopenCampusRecord();
    // Reopens the institution record in edit state (a new row when it has none).
    void reopenInstitutionRecord();

private:
    // Members are destroyed in the reverse of their order here: the datasets
    // before the connection they run on.
    std::unique_ptr<Connection> m_connection;
    int m_campusCode = 0;
    QString m_profile;
    qint64 m_user = 0;
    QString m_coordinatorTitle = QStringLiteral("Coordenador(a) de Registros Acadêmicos e Escolares");
    std::unique_ptr<Dataset> m_campus;
    std::unique_ptr<Dataset> m_observations;
    std::unique_ptr<Dataset> m_institution;
    std::unique_ptr<CertificateDataset> m_certificates;  // goes before the datasets it reads
};

} // namespace vellacor
