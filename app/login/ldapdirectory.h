#pragma once
// Checks credentials with a simple bind on an LDAP server (OpenLDAP, Active
// Directory). TLS is verified against the system's CAs or the configured one.

#include "directory.h"

#include "settings.h"

namespace vellacor {

class LdapDirectory : public Directory {
public:
    explicit LdapDirectory(const DirectorySettings &settings);
    DirectoryResult authenticate(const QString &user, const QString &password) override;

    // Seconds to wait for the server before the attempt fails.
    static constexpr int timeoutSeconds = 15;

private:
    DirectorySettings m_settings;
};

} // namespace vellacor
