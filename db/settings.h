#pragma once
// Settings shared by the desk and the launcher: one INI file in the programs'
// folder, or the file named by VELLACOR_CONFIG. Secrets have no built-in value
// and never appear in messages.

#include "dialect.h"
#include "error.h"

#include <QString>

namespace vellacor {

// A missing or unreadable setting, with the message shown to the user.
class SettingsError : public Error {
public:
    using Error::Error;
};

struct DatabaseSettings {
    Dialect driver = Dialect::Sqlite;  // the engine, "driver=" in the settings
    QString name;      // SQLite file (absolute), PostgreSQL database, Oracle data source
    QString host;
    int port = 0;      // 0: the driver's default
    QString user;
    QString password;
    QString sslMode;        // PostgreSQL: libpq's sslmode (empty: libpq's default)
    bool readOnly = false;  // the connection only reads (the verification service)
    int connectTimeoutSeconds = 15;  // a server that does not answer fails after this
    int statementTimeoutSeconds = 60;  // the server stops a statement that runs longer
};

struct DirectorySettings {
    QString kind;          // "ldap" or "local"
    QString uri;           // ldap:// or ldaps:// address
    QString bindTemplate;  // "{user}" is replaced by the escaped user name
    bool tls = true;       // StartTLS on ldap:// (ldaps:// is always TLS)
    QString caFile;        // optional CA certificate for the directory's TLS
    QString file;          // local password file (absolute)
    int timeoutSeconds = 15;  // one deadline over connect, TLS and bind
};

struct FtpSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    bool tls = true;       // explicit TLS (AUTH TLS); plain FTP only when a setting says so
    QString caFile;        // optional CA certificate for FTPS
    int timeoutSeconds = 30;      // to connect, and for each reply of the server
    int minRate = 4096;           // bytes a second a file may not fall below on average
    int maxFileSeconds = 1800;    // no file takes longer than this, however large
};

// The public verification service: where it listens, its own read-only
// database account, TLS and its limits.
struct VerifierSettings {
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString user;             // read-only database account (PostgreSQL, Oracle); empty: [database]'s
    QString password;
    QString certificate;      // PEM certificate and key for HTTPS; empty: plain HTTP behind a proxy
    QString key;
    bool trustProxy = false;  // take the client's address from X-Forwarded-For (behind a reverse proxy)
    int lookupsPerMinute = 30;  // per client; 0 turns the limit off
    int requestTimeoutSeconds = 10;  // a connection silent this long is closed
    int threads = 0;  // 0: one per two processors
    int databaseSessions = 4;        // the sessions the threads share
    int deadlineSeconds = 5;         // a look-up not answered by the database by then gets 503
    int retrySeconds = 5;            // between attempts to reach a database that is away
    int connectionsPerClient = 16;   // 0: no cap per address
    int maxConnections = 1000;       // over all clients
};

class Settings {
public:
    // VELLACOR_CONFIG when set, otherwise vellacor.ini beside the running program.
    static QString defaultPath();
    // Reads and checks the file; throws SettingsError naming the setting and the file.
    static Settings load(const QString &path);
    static Settings loadDefault() { return load(defaultPath()); }

    QString sourceFile;
    DatabaseSettings database;
    DirectorySettings directory;
    FtpSettings ftp;
    QString verificationAddress;
    bool verificationCode = true;  // code and QR code on the printed documents
    VerifierSettings verifier;
    QString launchMarker;
    QString publisherKey;  // base64 Ed25519 public key of the release publisher

    // Checks that the groups a program needs are complete; throws SettingsError.
    void requireDirectory() const;
    void requireFtp() const;
    void requirePublisherKey() const;

    static QString builtInLaunchMarker();

    // A message naming a setting of this file.
    QString missing(const QString &key) const;
    QString malformed(const QString &key, const QString &why) const;
};

} // namespace vellacor
