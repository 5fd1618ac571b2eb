/*
 * Chooses the directory that the settings name and prepares the user name for an LDAP bind. The
 * template decides how bindName treats the lower-cased name: one holding "=" gets it escaped by
 * escapeDnValue, any other accepts it only if isPlainName does.
 */
#include "directory.h"

#include "ldapdirectory.h"
#include "localdirectory.h"

#include "settings.h"

namespace vellacor {

Directory::~Directory() = default;

std::unique_ptr<Directory> Directory::create(const DirectorySettings &settings)
{
    if (settings.kind == QLatin1String("ldap"))
        return std::make_unique<LdapDirectory>(settings);
    if (settings.kind == QLatin1String("local"))
        return std::make_unique<LocalDirectory>(settings.file);
    throw SettingsError(QStringLiteral("O tipo de diretório \"%1\" é desconhecido: use ldap ou local.").arg(settings.kind));
}

QString escapeDnValue(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const bool edge = (i == 0 && (c == u' ' || c == u'#')) || (i == value.size() - 1 && c == u' ');
        if (c == QChar(0)) {
            out += QLatin1String("\\00");
        } else if (edge || QStringView(u",+\"\\<>;=").contains(c)) {
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

bool isPlainName(const QString &name)
{
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return !name.isEmpty();
}

} // namespace

std::optional<QString> bindName(const QString &bindTemplate, const QString &user)
{
    const QString name = user.toLower();
    if (bindTemplate.contains(u'=')) {
        QString out = bindTemplate;
        return out.replace(QLatin1String("{user}"), escapeDnValue(name));
    }
    // With no escaping available here, "ana,x" yields nothing, and so does an empty name.
    if (!isPlainName(name))
        return std::nullopt;
    QString out = bindTemplate;
    return out.replace(QLatin1String("{user}"), name);
}

} // namespace vellacor
