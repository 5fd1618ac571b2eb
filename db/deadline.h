#pragma once
// A deadline on the client's side for the statements of a server connection.
//
// The connection's own means notice a server whose host or link is gone
// (TCP keepalives while waiting, tcp_user_timeout for what was sent), and
// the session's statement timeout stops a statement that runs too long on a
// working server. Neither ends the wait on a server that still acknowledges
// every packet but answers nothing: a paused server process, a proxy or a
// link that went quiet. While a ServerDeadline lives, a watch thread cuts
// the connection's socket (shuts it down, never closes it) once the server
// has given no answer for the statement timeout and the [database] timeout
// after it; the waiting call then fails at once, and the data layer opens
// the session again for the next statement.

#include <QString>

#include <cstdint>

class QSqlQuery;

namespace vellacor {

class ServerDeadline {
public:
    // Arms the deadline of the named connection; on an embedded database,
    // or a connection without its own socket, it does nothing.
    explicit ServerDeadline(const QString &connectionName);
    ~ServerDeadline();
    ServerDeadline(const ServerDeadline &) = delete;
    ServerDeadline &operator=(const ServerDeadline &) = delete;

    // The server answered: the wait starts again (a long read that keeps
    // coming is never cut).
    void renew();
    // Stops the clock while the caller, not the server, has the turn (a
    // stream whose reader takes its time), and starts it again afresh.
    void pause();
    void resume() { renew(); }
    // True once the deadline passed and the connection was cut.
    bool expired() const;
    // The message for a statement the deadline of this connection ended.
    static QString message(const QString &connectionName);

    // Drops every deadline armed on this socket; called before the
    // connection that owns it closes, so a socket number used again later is
    // never cut.
    static void forgetSocket(qintptr socket);
    // Cuts a connection's socket at once (a read given up in the middle).
    static void cutSocket(qintptr socket);

private:
    std::uint64_t m_id = 0;  // 0: nothing armed
    int m_milliseconds = 0;
};

// A prepared statement run as QSqlQuery::exec runs it, under its
// connection's deadline: whether it ran, and whether the deadline ended it.
struct Ran {
    bool done = false;
    bool expired = false;
};
Ran execWithin(QSqlQuery &query, const QString &connectionName);
// The text for a statement that did not run: the driver's, or the
// deadline's when the server gave no answer in time.
QString failureText(const QSqlQuery &query, const QString &connectionName, const Ran &ran);
// Runs a prepared save under the deadline; throws DbError with the failed
// save's message (see failedSaveText) when it does not run.
void execSave(QSqlQuery &query, const QString &connectionName);

} // namespace vellacor
