#pragma once
// The new rows of an import group, many in one statement, bound through the
// engine's own API: Qt's binding costs more than the engine's insert (on
// PostgreSQL its values travel as SQL text the server parses). What is bound
// and stored is what Qt's driver binds for the same values.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace vellacor {

class RowInserts {
public:
    // Rows of `columns` into `table`, skipping a row whose key is taken;
    // `timestamps` tells the date columns.
    RowInserts(const QString &connectionName, const QString &table, const QStringList &columns,
               const QList<bool> &timestamps);
    ~RowInserts();
    RowInserts(const RowInserts &) = delete;
    RowInserts &operator=(const RowInserts &) = delete;

    // Whether the connection's engine has this way (SQLite and PostgreSQL do).
    bool available() const { return m_sqlite || m_postgres; }

    // Inserts the rows, each as many values as there are columns, as
    // Dataset::bindableValue gives them; returns how many were inserted
    // (the others met a row with the same key). Throws DbError.
    int insert(const QList<const QVariantList *> &rows);

private:
    QByteArray statementText(int rows, bool numbered) const;
    int insertSqlite(const QList<const QVariantList *> &rows);
    int insertPostgres(const QList<const QVariantList *> &rows);
    QByteArray postgresStatement(int rows);

    QString m_connection;
    sqlite3 *m_sqlite = nullptr;
    pg_conn *m_postgres = nullptr;
    QString m_table;
    QStringList m_columns;
    QList<bool> m_timestamps;
    QHash<int, sqlite3_stmt *> m_statements;  // by the rows they insert
    QHash<int, QByteArray> m_prepared;        // PostgreSQL's, by the rows they insert
};

} // namespace vellacor
