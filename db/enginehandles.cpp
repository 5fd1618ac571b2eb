/*
 * Reaches past Qt's driver to the native handle of an open connection, chosen by the type name the
 * driver gives it, so asking a connection for another engine's handle yields null. The socket and
 * transaction checks build on that lookup. The transaction check first settles a PostgreSQL
 * connection, because an answer still pending would hide its state.
 */
#include "enginehandles.h"

#include "deadline.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace vellacor {

namespace {

// The driver's handle when it is of the named type (the PostgreSQL driver
// names it after the struct or after its alias).
const void *handleOf(const QSqlDatabase &db, std::initializer_list<const char *> typeNames)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid())
        return nullptr;
    // The variant's storage holds the pointer itself, so constData() is the address of a pointer
    // and needs one more dereference.
    for (const char *name : typeNames)
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<void *const *>(handle.constData());
    return nullptr;
}

} // namespace

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    return static_cast<sqlite3 *>(const_cast<void *>(handleOf(db, {"sqlite3*"})));
}

pg_conn *postgresHandle(const QSqlDatabase &db)
{
    return static_cast<pg_conn *>(const_cast<void *>(handleOf(db, {"PGconn*", "pg_conn*"})));
}

qintptr connectionSocket(const QSqlDatabase &db)
{
    PGconn *pg = postgresHandle(db);
    return pg ? qintptr(PQsocket(pg)) : -1;
}

PGconn *settledPostgresHandle(const QSqlDatabase &db)
{
    PGconn *pg = postgresHandle(db);
    if (pg && PQtransactionStatus(pg) == PQTRANS_ACTIVE) {
        const ServerDeadline deadline(db.connectionName());
        // libpq reports the statement as active until PQgetResult() returns null, and each result
        // it returns has to be freed.
        while (PGresult *left = PQgetResult(pg))
            PQclear(left);
    }
    return pg;
}

bool insideTransaction(const QSqlDatabase &db)
{
    if (PGconn *pg = settledPostgresHandle(db)) {
        const PGTransactionStatusType status = PQtransactionStatus(pg);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    if (sqlite3 *lite = sqliteHandle(db))
        return sqlite3_get_autocommit(lite) == 0;
    return false;
}

} // namespace vellacor
