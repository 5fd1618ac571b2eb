#pragma once
// One database connection per window, opened with the shared settings.

#include "schema.h"
#include "settings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace vellacor {

class Connection {
public:
    // Opens a new connection whose name starts with `purpose` (the window's
    // class name); throws DbError with the driver's message when it fails.
    Connection(const DatabaseSettings &settings, const QString &purpose);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString name() const { return m_name; }
    QSqlDatabase database() const;
    Dialect dialect() const { return m_dialect; }
    const DatabaseSettings &settings() const { return m_settings; }

    static Dialect dialectOf(const QSqlDatabase &db);
    static QString qtDriverName(Dialect driver);

private:
    DatabaseSettings m_settings;
    QString m_name;
    Dialect m_dialect;
};

// The dialect of a connection by name.
Dialect dialectOf(const QString &connectionName);

// After a statement failed: when the connection itself is gone (the server
// restarted or dropped it), opens it again with its settings and session
// set-up, so the next statement runs on a live session. True when it was lost.
bool reopenIfLost(const QString &connectionName);
// Counts the reopenings of a connection: statements prepared before the count
// changed belong to a session that no longer exists.
int connectionGeneration(const QString &connectionName);
// The driver's text for a failed statement, or the connection's own when the
// statement has none (a statement on a closed connection); as plainMessage.
QString errorText(const QSqlQuery &query);
// The message for a statement that failed: its errorText, and when the
// connection itself was lost it is opened again on the way, so the next
// statement runs on a live session. Every failed statement goes through this,
// or through failedSaveText for a save.
QString failedStatementText(const QSqlQuery &query, const QString &connectionName);
// The same for a transaction's begin or commit on the connection.
QString failedTransactionText(const QString &connectionName);
// A driver's text as messages carry it: no control characters, each line
// trimmed, no blank lines.
QString plainMessage(const QString &text);
// The message for a save that failed: the driver's text, and when the
// connection was lost on the way (and is now reopened), a word that whether
// the server stored the row is unknown.
QString failedSaveText(const QSqlQuery &query, const QString &connectionName);
QString failedSaveText(const QString &reason, const QString &connectionName);
// The message for a read that failed after its rows began to arrive, with
// `reason` (the driver's text or the deadline's); reopens the connection
// when it was lost, and then says so.
QString cutReadText(const QString &reason, const QString &connectionName);

// How long the client waits for an answer of the connection's server before
// it cuts the connection (see ServerDeadline), in milliseconds: the statement
// timeout and the connection timeout together; 0 for an embedded database.
int serverDeadlineMs(const QString &connectionName);
// The connection's server as messages name it ("host:port").
QString serverAddress(const QString &connectionName);

} // namespace vellacor
