#pragma once
// The engines' own handles behind a Qt connection, for the calls Qt's
// drivers do not offer (SQLite functions, libpq's socket and transaction
// state, streamed reads).

#include <QtGlobal>

class QSqlDatabase;
struct sqlite3;
struct pg_conn;

namespace vellacor {

// The SQLite handle of an open SQLite connection, otherwise null.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// The libpq connection of an open PostgreSQL connection, otherwise null.
pg_conn *postgresHandle(const QSqlDatabase &db);
// The same once the end of a result that Qt's driver left unread (it reads
// a statement's last answer only when the next one is sent) is read and
// dropped, so the connection's transaction state is known and libpq may
// run a statement of its own.
pg_conn *settledPostgresHandle(const QSqlDatabase &db);
// The socket of an open PostgreSQL connection, otherwise -1.
qintptr connectionSocket(const QSqlDatabase &db);
// True while the connection is inside a transaction (one begun and not yet
// ended, or a failed one): a lost session then takes that work with it.
bool insideTransaction(const QSqlDatabase &db);

} // namespace vellacor
