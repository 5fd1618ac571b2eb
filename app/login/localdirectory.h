#pragma once
// A directory kept in a local file, one line per user: "<user>:<hash>", the
// hash made by libsodium's crypto_pwhash_str (Argon2id, interactive limits).
// For workstations without an LDAP server; the file is written with mode 0600.

#include "directory.h"

namespace vellacor {

class LocalDirectory : public Directory {
public:
    explicit LocalDirectory(const QString &file);
    DirectoryResult authenticate(const QString &user, const QString &password) override;

    // Sets (or replaces) the user's password in the file, creating the file
    // when needed; the other lines stay as they are. Returns false with a
    // message in *error when the name or password is unusable or the file
    // cannot be written.
    static bool setPassword(const QString &file, const QString &user, const QString &password, QString *error);

private:
    QString m_file;
};

} // namespace vellacor
