#pragma once
// Rows written for the tests through the data layer, so dates and numbers take
// each engine's own form.

#include "dataset.h"

#include <QVariantMap>

namespace vellacor::testing {

inline void insertCertificate(const QString &connectionName, const QVariantMap &values)
{
    Dataset ds(connectionName);
    ds.setSql("SELECT * FROM ENEM_CERTIFICADO WHERE 1 = 0");
    ds.setUpdateTable("ENEM_CERTIFICADO");
    ds.open();
    ds.insert();
    for (auto it = values.begin(); it != values.end(); ++it)
        ds.setValue(it.key(), it.value());
    ds.post();
}

// A candidate's row with the registration number, name, year and campus alone.
inline void insertCandidate(const QString &connectionName, const QString &number, const QString &name,
                            const QString &year = QStringLiteral("2012"), int campusCode = 1)
{
    insertCertificate(connectionName,
                      {{"NUM_INSCRICAO", number}, {"NOME_INTERESSADO", name}, {"ANO", year}, {"CODUNIDADE", campusCode}});
}

} // namespace vellacor::testing
