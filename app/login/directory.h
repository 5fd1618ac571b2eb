#pragma once
// The institution's directory, asked whether a user name and password belong
// together. Two kinds: an LDAP server and a local file of password hashes.

#include <QString>
#include <memory>
#include <optional>

namespace vellacor {

struct DirectorySettings;

struct DirectoryResult {
    enum class Status {
        Accepted,  // the directory took the credentials
        Refused,   // wrong name or password: shown as "Login inválido!" only
        Failed     // the directory could not answer; message says why
    };
    Status status = Status::Failed;
    QString message;  // for Failed: the directory's own text; never holds the password

    bool accepted() const { return status == Status::Accepted; }
    static DirectoryResult accept() { return {Status::Accepted, {}}; }
    static DirectoryResult refuse() { return {Status::Refused, {}}; }
    static DirectoryResult fail(const QString &message) { return {Status::Failed, message}; }
};

class Directory {
public:
    virtual ~Directory();
    // The user name as typed; each directory lower-cases it. An empty password
    // is refused before the directory is asked.
    virtual DirectoryResult authenticate(const QString &user, const QString &password) = 0;

    // The directory the settings name; throws SettingsError for an unknown kind.
    static std::unique_ptr<Directory> create(const DirectorySettings &settings);
};

// The name to bind with: the template with "{user}" replaced by the lower-cased
// user name. Within a DN template (one holding "=") the name is escaped as an
// attribute value; in any other template (a UPN or DOMAIN\user) a name with
// characters other than letters, digits, '.', '_' and '-' has no safe form and
// yields nothing.
std::optional<QString> bindName(const QString &bindTemplate, const QString &user);

// RFC 4514 escaping of an attribute value inside a DN.
QString escapeDnValue(const QString &value);

} // namespace vellacor
