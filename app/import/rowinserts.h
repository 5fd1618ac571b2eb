#pragma once
// The new rows of an import group, many in one statement, bound through the
// engine's own API: Qt's binding costs more than the engine's insert. What
// is bound and stored is what Qt's driver binds for the same values.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace vellacor {

class RowInserts {
public:
    // Rows of `columns` into `table`, skipping a row whose key is taken.
    RowInserts(const QString &connectionName, const QString &table, const QStringList &columns);
    ~RowInserts();
    RowInserts(const RowInserts &) = delete;
    RowInserts &operator=(const RowInserts &) = delete;

    // Whether the connection's engine has this way (SQLite does).
    bool available() const { return m_sqlite != nullptr; }

    // Inserts the rows, each as many values as there are columns, as
    // Dataset::bindableValue gives them; returns how many were inserted
    // (the others met a row with the same key). Throws DbError.
    int insert(const QList<const QVariantList *> &rows);

private:
    sqlite3_stmt *statementFor(int rows);

    sqlite3 *m_sqlite = nullptr;
    QString m_table;
    QStringList m_columns;
    QHash<int, sqlite3_stmt *> m_statements;  // by the rows they insert
};

} // namespace vellacor
