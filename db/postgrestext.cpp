#include "postgrestext.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <libpq-fe.h>

namespace vellacor {

PostgresText::PostgresText(const QSqlQuery &query)
{
    if (!query.driver() || query.driver()->dbmsType() != QSqlDriver::PostgreSQL || !query.result())
        return;
    const QVariant handle = query.result()->handle();
    // The driver names the handle's type after the struct or after its alias.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0))
        return;
    m_result = *static_cast<PGresult *const *>(handle.constData());
    // A forward-only query receives each row as a result of its own.
    m_row = query.isForwardOnly() ? 0 : query.at();
    if (m_result && (m_row < 0 || m_row >= PQntuples(m_result)))
        m_result = nullptr;
}

std::optional<QByteArrayView> PostgresText::value(int column) const
{
    if (!m_result || column < 0 || column >= PQnfields(m_result) || PQgetisnull(m_result, m_row, column))
        return std::nullopt;
    return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

} // namespace vellacor
