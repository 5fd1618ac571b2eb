#include "rowinserts.h"

#include "dberror.h"

#include <sqlite3.h>

#include <QSqlDatabase>
#include <QSqlDriver>

namespace vellacor {

namespace {

sqlite3 *sqliteOf(const QString &connectionName)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// As Qt's SQLite driver binds each kind of value.
int bindValue(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::Double: return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: return sqlite3_bind_int64(statement, position, value.toLongLong());
    default: {
        // The file is UTF-8: text bound so is stored without SQLite's own conversion.
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, position, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

RowInserts::RowInserts(const QString &connectionName, const QString &table, const QStringList &columns)
    : m_sqlite(sqliteOf(connectionName)), m_table(table), m_columns(columns)
{
}

RowInserts::~RowInserts()
{
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
}

sqlite3_stmt *RowInserts::statementFor(int rows)
{
    if (sqlite3_stmt *known = m_statements.value(rows))
        return known;
    const QString row = QStringLiteral("(%1)").arg(QStringList(m_columns.size(), QStringLiteral("?")).join(u','));
    const QByteArray sql = QStringLiteral("insert into %1 (%2) values %3 on conflict do nothing")
                               .arg(m_table, m_columns.join(QStringLiteral(", ")), QStringList(rows, row).join(u','))
                               .toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_sqlite, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    m_statements.insert(rows, statement);
    return statement;
}

int RowInserts::insert(const QList<const QVariantList *> &rows)
{
    sqlite3_stmt *statement = statementFor(int(rows.size()));
    int position = 1;
    for (const QVariantList *row : rows)
        for (const QVariant &value : *row)
            if (bindValue(statement, position++, value) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    const int stepped = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (stepped != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    return sqlite3_changes(m_sqlite);
}

} // namespace vellacor
