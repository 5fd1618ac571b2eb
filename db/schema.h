#pragma once
// The one description of the tables both programs use. The DDL for every
// engine is produced from it, widths for the data layer come from it, and a
// live database can be checked against it.

#include "dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace vellacor {

enum class ColumnKind {
    Text,       // variable-length text of at most width characters
    FixedText,  // blank-padded text of exactly width characters
    Number,     // decimal number (grades)
    Integer,    // whole number (codes, years)
    Date,       // day and time of day
    LongText    // text without a width (the history's changes)
};

struct ColumnDef {
    QString name;
    ColumnKind kind;
    int width = 0;
    bool notNull = false;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QStringList primaryKey;
    QList<QStringList> uniqueKeys;

    const ColumnDef *column(const QString &name) const;
};

namespace schema {

const QList<TableDef> &tables();
const TableDef *table(const QString &name);

// CREATE TABLE statements (with their keys) for one engine.
QStringList createStatements(Dialect dialect);
QString createStatement(const TableDef &table, Dialect dialect);
// CREATE TABLE statements for the tables the live database lacks, then those
// of the search indexes it lacks (searchindex.h); the tables it has are left
// as they are (the upgrade of an older database). Throws DbError when the
// catalogue cannot be read.
QStringList missingTableStatements(const QSqlDatabase &db, Dialect dialect);
// Creates every table of the schema and the search indexes; throws DbError.
void createTables(QSqlDatabase db, Dialect dialect);
// Drops every table of the schema that exists (tests start from an empty
// database); throws DbError.
void dropTables(QSqlDatabase db);
QString columnType(const ColumnDef &column, Dialect dialect);

// Differences between the live database and the description (names, kinds,
// widths) and the search indexes it lacks; empty when they agree. Throws DbError when the catalogue cannot be
// read.
QStringList differences(const QSqlDatabase &db, Dialect dialect);

} // namespace schema
} // namespace vellacor
