#pragma once
// What the desk's pages share: the main window's connection, the logged-in
// user's campus and profile, and the standing datasets the main window owns.
// Pages read `campusCode` when an action runs, so a campus change applies to
// every later search, import and print.

#include <QString>

namespace vellacor {

class Dataset;
class CertificateDataset;

struct Desk {
    QString connectionName;                       // the main window's connection
    int campusCode = 0;                           // current CODUNIDADE
    QString profile;                              // "A" may change campus and edit observations
    qint64 user = 0;                              // the logged-in staff member's registration number
    Dataset *campus = nullptr;                    // QryUnidades: the current campus record, in edit state
    Dataset *institution = nullptr;               // QryEnem_AreasConhecimento: the institution record
    CertificateDataset *certificates = nullptr;   // QryEnem_Certificado
    Dataset *observations = nullptr;              // QryEnem_Observacoes: observations by year, shared with the print
    // The coordinator's title chosen on the campus page ("Cargo: "); kept for the run.
    QString coordinatorTitle = QStringLiteral("Coordenador(a) de Registros Acadêmicos e Escolares");

    bool isAdministrator() const { return profile == QLatin1String("A"); }
};

} // namespace vellacor
