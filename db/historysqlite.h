#pragma once
// How a program's SQLite session records its writes. Its TEMP triggers hand
// each written row to vellacor_historico_gravar, a function of the session's
// own that builds ANTES and DEPOIS, takes the session's context, seals the
// row against the last one of the chain and stores it, inside the statement
// of the write: when it cannot, the write fails with its reason.

#include <QByteArray>
#include <ctime>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vellacor::history::detail {

// What the programs hand the history, as UTF-8 texts.
struct SessionContext {
    QByteArray user;
    QByteArray workstation;
    QByteArray program;
    bool importing = false;
};

// Records on one SQLite connection; its statements are prepared at the first
// write and finalized by release(), before the connection closes.
class SqliteRecorder {
public:
    SqliteRecorder(sqlite3 *db, std::shared_ptr<const SessionContext> context);
    ~SqliteRecorder();
    SqliteRecorder(const SqliteRecorder &) = delete;
    SqliteRecorder &operator=(const SqliteRecorder &) = delete;

    // Registers vellacor_historico_gravar on the connection; throws DbError.
    static void install(sqlite3 *db, const std::shared_ptr<SqliteRecorder> &recorder);
    void release();

    // The most arguments a recorded table's update trigger passes.
    static int mostArguments();

private:
    struct Call;
    void record(Call &call);
    sqlite3_stmt *statement(sqlite3_stmt *&cached, const char *sql);
    const QByteArray &moment();

    sqlite3 *m_db;
    std::shared_ptr<const SessionContext> m_context;
    sqlite3_stmt *m_last = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    bool m_released = false;
    std::time_t m_second = 0;
    QByteArray m_moment;
    // Kept between rows for their capacity.
    std::string m_before, m_after, m_key, m_previous;
};

// Seals, in order, the rows another program left at the end of the chain.
// Throws DbError.
void sealPending(sqlite3 *db);

} // namespace vellacor::history::detail
