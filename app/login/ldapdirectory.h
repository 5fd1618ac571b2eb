#pragma once
// Checks credentials with a simple bind on an LDAP server (OpenLDAP, Active
// Directory). TLS is verified against the system's CAs or the configured one.
// One deadline (the settings' timeout) covers connect, TLS and bind; while
// the directory is asked, the event loop keeps turning under a wait cursor.

#include "directory.h"

#include "settings.h"

namespace vellacor {

class LdapDirectory : public Directory {
public:
    explicit LdapDirectory(const DirectorySettings &settings);
    DirectoryResult authenticate(const QString &user, const QString &password) override;

private:
    DirectorySettings m_settings;
};

} // namespace vellacor
