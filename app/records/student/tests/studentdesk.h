#pragma once
// A desk as the main window sets it up after the login, over a demo database:
// the campus record of the current campus and the institution record, both in
// edit state, the certificate dataset with its base statement taken, and a
// second connection that stands for another workstation.

#include "certificatedataset.h"
#include "connection.h"
#include "desk.h"
#include "testdb.h"
#include "testrows.h"

#include <QTemporaryDir>
#include <memory>

namespace vellacor::testing {

class StudentDesk {
public:
    // A new demo database.
    explicit StudentDesk(DatabaseDriver driver, int campusCode = 1)
        : settings(freshDatabase(driver, dir, true)), conn(settings, "TfrmPrincipal"),
          other(settings, "OtherWorkstation"), campus(conn.name()), institution(conn.name())
    {
        openRecords(campusCode);
    }

    // The program started again over a database that already holds data.
    explicit StudentDesk(const DatabaseSettings &existing, int campusCode = 1)
        : settings(existing), conn(settings, "TfrmPrincipal"), other(settings, "OtherWorkstation"),
          campus(conn.name()), institution(conn.name())
    {
        openRecords(campusCode);
    }

    // What the main window does at its first activation.
    void openRecords(int campusCode)
    {
        campus.setObjectName("QryUnidades");
        campus.setSql("SELECT CODUNIDADE, NOME, SIGLA, IMPLANTACAO, ENDERECO, COMPLEMENTO, BAIRRO, CIDADE, "
                      "ESTADO, CEP, TELEFONE, NOME_DIRETOR_GERAL, PORTARIA_DIRETOR_GERAL, "
                      "NOME_COORDENADOR_REG_ACAD, PORTARIA_COORDENADOR_REG_ACAD, CARGO_DIRECAO, NOMEUNIDADE "
                      "FROM DOLM_UNIDADES WHERE CODUNIDADE = :CODUNIDADE");
        campus.setUpdateTable("DOLM_UNIDADES");
        campus.setParamType("CODUNIDADE", ParamType::Integer);
        campus.setParam("CODUNIDADE", campusCode);
        campus.open();
        campus.edit();
        institution.setObjectName("QryEnem_AreasConhecimento");
        institution.setSql("select * from ENEM_AREAS_CONHECIMENTO");
        institution.setUpdateTable("ENEM_AREAS_CONHECIMENTO");
        institution.open();
        institution.edit();

        desk.connectionName = conn.name();
        desk.campusCode = campusCode;
        desk.profile = "A";
        desk.campus = &campus;
        desk.institution = &institution;
        certificates = std::make_unique<CertificateDataset>(desk);
        desk.certificates = certificates.get();
        certificates->takeBaseStatement();
    }

    // A certificate row written through the data layer, so dates and numbers
    // take each engine's own form.
    void addCertificate(const QVariantMap &values)
    {
        insertCertificate(other.name(), values);
    }

    void addCandidate(const QString &number, const QString &name, const QString &year, int campusCode = 1)
    {
        addCertificate({{"NUM_INSCRICAO", number}, {"NOME_INTERESSADO", name}, {"ANO", year}, {"CODUNIDADE", campusCode}});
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
    Connection conn;
    Connection other;
    Dataset campus;
    Dataset institution;
    std::unique_ptr<CertificateDataset> certificates;
    Desk desk;
};

} // namespace vellacor::testing
