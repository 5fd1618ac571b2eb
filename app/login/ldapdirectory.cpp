#include "ldapdirectory.h"

#include <QByteArray>
#include <QFile>

#include <ldap.h>
#include <sodium.h>

#include <sys/time.h>

namespace vellacor {

namespace {

// The server's own words for a failure: the result text and, when the server
// sent one, its diagnostic message. Neither can hold the password.
QString failureText(LDAP *ld, int rc)
{
    QString text = QStringLiteral("Erro do diretório: %1 (%2)").arg(QString::fromUtf8(ldap_err2string(rc))).arg(rc);
    char *diagnostic = nullptr;
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
        const QString extra = QString::fromUtf8(diagnostic).trimmed();
        if (!extra.isEmpty())
            text += QLatin1Char('\n') + extra;
        ldap_memfree(diagnostic);
    }
    return text;
}

// Unbinds (and frees) the handle however the attempt ends.
struct Handle {
    LDAP *ld = nullptr;
    ~Handle()
    {
        if (ld)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
};

// A password copy that is wiped once the bind is done.
struct Secret {
    QByteArray bytes;
    explicit Secret(const QString &text) : bytes(text.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};

int configure(LDAP *ld, const DirectorySettings &s, bool useTls)
{
    const int version = LDAP_VERSION3;
    timeval timeout{LdapDirectory::timeoutSeconds, 0};
    int rc = ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    if (rc == LDAP_OPT_SUCCESS)
        rc = ldap_set_option(ld, LDAP_OPT_TIMEOUT, &timeout);
    if (rc != LDAP_OPT_SUCCESS || !useTls)
        return rc;

    // The server's certificate must verify and name the host we asked for.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    rc = ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    if (rc == LDAP_OPT_SUCCESS && !s.caFile.isEmpty())
        rc = ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, QFile::encodeName(s.caFile).constData());
    if (rc == LDAP_OPT_SUCCESS) {
        const int client = 0;
        rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client);
    }
    return rc;
}

} // namespace

LdapDirectory::LdapDirectory(const DirectorySettings &settings) : m_settings(settings) {}

DirectoryResult LdapDirectory::authenticate(const QString &user, const QString &password)
{
    // An empty password would make an unauthenticated bind, which some servers
    // answer with success without checking anything.
    if (password.isEmpty())
        return DirectoryResult::refuse();
    const std::optional<QString> dn = bindName(m_settings.bindTemplate, user);
    if (!dn || user.isEmpty())
        return DirectoryResult::refuse();

    const bool ldaps = m_settings.uri.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive);
    const bool startTls = !ldaps && m_settings.tls;

    Handle h;
    int rc = ldap_initialize(&h.ld, m_settings.uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS)
        return DirectoryResult::fail(failureText(nullptr, rc));
    rc = configure(h.ld, m_settings, ldaps || startTls);
    if (rc != LDAP_OPT_SUCCESS)
        return DirectoryResult::fail(failureText(h.ld, rc));

    if (startTls) {
        rc = ldap_start_tls_s(h.ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return DirectoryResult::fail(failureText(h.ld, rc));
    }

    Secret secret(password);
    berval credentials{ber_len_t(secret.bytes.size()), secret.bytes.data()};
    rc = ldap_sasl_bind_s(h.ld, dn->toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    if (rc == LDAP_SUCCESS)
        return DirectoryResult::accept();
    // Active Directory adds "data 52e", "data 525" and the like to result 49;
    // all of them read the same, so a name cannot be probed.
    if (rc == LDAP_INVALID_CREDENTIALS)
        return DirectoryResult::refuse();
    return DirectoryResult::fail(failureText(h.ld, rc));
}

} // namespace vellacor
