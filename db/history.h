#pragma once
// The history of every change to the candidate, campus, institution,
// observation, user and print-register tables: who changed what, when, from
// which workstation and program, and what it was before.
//
// Triggers record each write in the transaction of the write itself, one
// row of ENEM_HISTORICO_GRAVACOES per written row with the changed columns'
// values before and after; the view ENEM_HISTORICO shows one row per changed
// value. A write whose history cannot be stored fails, and a write that is
// rolled back leaves none. Each history row carries the SHA-256 of its
// content and of the row before it, so a row changed or removed afterwards
// breaks the chain (verifyChain).
//
// The programs hand the triggers their context (user, workstation, program,
// an import in progress) on each connection they write through; writes by any
// other program are recorded with the database account as the user.

#include "schema.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vellacor::history {

inline const QString HistoryTable = QStringLiteral("ENEM_HISTORICO_GRAVACOES");
inline const QString HistoryView = QStringLiteral("ENEM_HISTORICO");

// The tables whose writes are recorded.
const QStringList &recordedTables();

// ---- Schema ------------------------------------------------------------

// Everything the history needs besides its table (triggers, functions, the
// view, the index), for a database whose tables were just created.
QStringList installStatements(const QSqlDatabase &db, Dialect dialect);
// The part of it an existing database lacks (the tables are created first);
// empty when it is all there. Throws DbError when the catalogue cannot be read.
QStringList missingStatements(const QSqlDatabase &db, Dialect dialect);
// What of it the database has, to drop before its tables are dropped and
// after them. Throws DbError when the catalogue cannot be read.
QStringList dropStatements(const QSqlDatabase &db, Dialect dialect);
QStringList dropAfterTablesStatements(const QSqlDatabase &db, Dialect dialect);
// What the live database lacks, one text per missing part (for check-db).
QStringList missingParts(const QSqlDatabase &db, Dialect dialect);

// ---- The programs' context ---------------------------------------------

// Called by Connection whenever a writing session opens (again): hands the
// session the connection's context. Throws DbError.
void attachSession(const QString &connectionName);
void detachSession(const QString &connectionName);

// The user recorded for this connection's writes (the staff member's
// registration number once logged in; until then the system account).
void setUser(const QString &connectionName, const QString &user);

// While it lives, the certificate rows written on the connection are
// recorded as written by an import.
class ImportRun {
public:
    explicit ImportRun(const QString &connectionName);
    ~ImportRun();
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;

private:
    QString m_connection;
};

// ---- Reading -----------------------------------------------------------

// Actions as stored.
namespace actions {
inline const QString Insert = QStringLiteral("INCLUSAO");
inline const QString Update = QStringLiteral("ALTERACAO");
inline const QString Delete = QStringLiteral("EXCLUSAO");
inline const QString Import = QStringLiteral("IMPORTACAO");
inline const QString ImportOverwrite = QStringLiteral("SOBRESCRITA_IMPORTACAO");
inline const QString Print = QStringLiteral("EMISSAO");
inline const QString PrintCancelled = QStringLiteral("CANCELAMENTO_EMISSAO");
} // namespace actions

// One changed value.
struct Change {
    qint64 id = 0;             // the history row (one per written row)
    QDateTime moment;          // the database server's clock
    QString user;              // registration number, or the database account
    QString workstation;
    QString program;
    QString action;            // actions::
    QString table;
    QString key;               // the row's key, its columns joined by "/"
    QString registration;      // NUM_INSCRICAO, ANO, CODUNIDADE of a candidate's rows
    QString year;
    std::optional<int> campus;
    QString column;
    QVariant before;           // as stored; no value before an insert
    QVariant after;            // no value after a delete
};

// What to read; every condition given must hold.
struct Filter {
    QString registration{};
    QString year{};
    std::optional<int> campus{};
    QString user{};
    QDate since{};              // from this day on
    QStringList tables{};       // empty: all
};

// The changes that match, newest first; `each` returns false to stop.
// Throws DbError.
void read(const QString &connectionName, const Filter &filter, const std::function<bool(const Change &)> &each);
QList<Change> changes(const QString &connectionName, const Filter &filter);

// "Alteração", "Importação", ...
QString actionLabel(const QString &action);
// "candidato", "campus", ...
QString tableLabel(const QString &table);
// A stored value as the desk shows it (pt-BR numbers and dates).
QString displayText(const Change &change, const QVariant &value);

// ---- The chain ---------------------------------------------------------

struct ChainReport {
    qint64 rows = 0;                 // rows checked
    std::optional<qint64> brokenAt;  // the first row that does not match
    QString brokenRow;               // its moment, table and key
    QString reason;
    qint64 unsealed = 0;             // rows at the end written by another program, not yet sealed
    qint64 lastId = 0;
    QString lastHash;
    bool whole() const { return !brokenAt; }
};

// Walks the whole chain from the first row. Throws DbError.
ChainReport verifyChain(const QString &connectionName);

} // namespace vellacor::history
