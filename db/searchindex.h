#pragma once
// How the searches find certificate rows without reading the whole table:
// the name key, under which "JOSE", "josé" and "José" all find JOSÉ, with
// the index that answers "the name contains this" on it, and the indexes
// behind the search tab's orderings.
//
// The key is a name with the accents of the Latin-1 letters taken off and
// its letters in capitals. It is never stored in ENEM_CERTIFICADO: each
// engine derives it from NOME_INTERESSADO itself, so every program that
// writes a name keeps it right and the names keep their own text.
//  - PostgreSQL: a trigram index (the pg_trgm extension) on the key's
//    expression, which the search repeats word for word.
//  - SQLite: a trigram full-text table, ENEM_CERTIFICADO_BUSCA, that holds
//    each certificate row's key and name. Triggers on ENEM_CERTIFICADO queue
//    the rows written (in plain SQL: any program may write the table), and
//    the programs bring the queued rows in a batch at a time (catchUp); the
//    search finds the queued rows too, so it never depends on that.
//  - Oracle: the key's expression, without an index.

#include "dialect.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace vellacor::searchindex {

// The name key of a text: the letters of the Latin-1 range without their
// accents ("Ç" is "C"), every letter in capitals.
QString nameKey(const QString &text);

// A condition that NOME_INTERESSADO contains the typed text, accents and
// letter case aside. LIKE's wildcards ("%", "_") typed into the text are
// taken as themselves. On SQLite the rows are found by name, through the
// index of the name ordering; given the certificate table's rowid as the
// statement names it ("EC.rowid"), they are found by rowid instead, so a
// statement without ORDER BY keeps the table's order.
struct NameCondition {
    QString sql;      // without a leading AND; the input is :holder
    QString pattern;  // the value bound to it
};
NameCondition nameContains(Dialect dialect, const QString &typed, const QString &holder,
                           const QString &rowidColumn = {});

// The statements that give the database the indexes it lacks: all of them
// for a database whose tables were just created, the missing ones for an
// older database (upgrade-db). Each is one statement to run on its own.
// Throws DbError when the catalogue cannot be read.
QStringList missingStatements(const QSqlDatabase &db, Dialect dialect);
// The same as lines for check-db; empty when nothing is missing.
QStringList missingParts(const QSqlDatabase &db, Dialect dialect);
// Why the name search must do without its index on this server (PostgreSQL
// that offers no pg_trgm); empty when it has it or can have it.
QString unavailableNote(const QSqlDatabase &db, Dialect dialect);
// What dropping the schema's tables leaves behind (SQLite's full-text table).
QStringList dropStatements(Dialect dialect);

// Gives an SQLite connection what the name index needs of each session: the
// SQL function the search and the catch-up use, VELLACOR_CHAVE(text) (the
// text's nameKey), and triggers of the session's own that queue its writes,
// since a program's session may run with the database's triggers off (the
// history's does). Every connection the programs open gets it (Connection);
// throws DbError when SQLite refuses it.
void prepareSession(QSqlDatabase &db);

// On SQLite, brings the rows queued since into the full-text table, when at
// least `atLeast` are waiting, and returns how many came. Within the
// caller's transaction they go with its commit; otherwise in a transaction
// of their own, which gives way (returns 0) when another program is
// writing. Anything that fails leaves the rows queued, where the search
// finds them too. Elsewhere it does nothing.
int catchUp(const QString &connectionName, int atLeast = 1);
// The queue a name search brings in before it runs: below it, reading the
// queued rows costs the search less than a write would.
inline constexpr int queueWorthCatchingUp = 2000;

} // namespace vellacor::searchindex
