/*
 * Reads the INI file into a Settings and turns a setting that is absent or out of form into a
 * SettingsError naming the key and the file. Settings::load fills the groups in turn. Switches,
 * numbers and short words come through QSettings, while secrets, paths and the database name are
 * taken from the raw text by readAsWritten, so the file is read by two parsers. The helpers build
 * messages and relative paths from sourceFile, which must therefore be set before they run.
 * Loading insists on a driver, a database name and, for server engines, a user; the directory, FTP
 * and publisher groups may be incomplete until a program calls the matching require method.
 */
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace vellacor {

namespace {

// Anchors a relative path to the folder of the settings file, not to the working directory:
// "dados/v.db" named in /srv/app/vellacor.ini becomes /srv/app/dados/v.db.
QString resolved(const QString &path, const QString &iniFile)
{
    // An empty path must stay empty, because it means "not set" to the later checks; resolved, it
    // would become the folder itself.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QFileInfo(iniFile).absoluteDir().absoluteFilePath(path);
}

// Accepts four spellings for each answer, in either letter case. A key that is absent and one left
// blank both give the fallback.
bool readBool(const QSettings &ini, const Settings &s, const QString &key, bool fallback)
{
    const QString text = ini.value(key).toString().trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    if (text == "true" || text == "yes" || text == "1" || text == "on")
        return true;
    if (text == "false" || text == "no" || text == "0" || text == "off")
        return false;
    // A misspelt word is an error instead of the fallback, so "flase" cannot leave a switch on
    // unnoticed.
    throw SettingsError(s.malformed(key, QStringLiteral("use true ou false")));
}

// A whole number from min to max; `rule` is what the message asks for when it
// is not one (by default the range).
int readCount(const QSettings &ini, const Settings &s, const QString &key, int fallback, int min, int max,
              const QString &rule = {})
{
    const QString text = ini.value(key).toString().trimmed();
    // The fallback is returned without the range check, so a caller may pass one outside min to
    // max, as the database port does with 0.
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int n = text.toInt(&ok);
    // toInt gives 0 for text that is not a number or does not fit an int. Where min is 0 that
    // would pass the range, so ok has to be tested as well.
    if (!ok || n < min || n > max) {
        const QString asked = rule.isEmpty() ? QStringLiteral("use um número de %1 a %2").arg(min).arg(max) : rule;
        throw SettingsError(s.malformed(key, asked));
    }
    return n;
}

// A written 0 is refused here; 0 can come back only as the fallback of a blank key.
int readPort(const QSettings &ini, const Settings &s, const QString &key, int fallback)
{
    return readCount(ini, s, key, fallback, 1, 65535, QStringLiteral("a porta deve ser um número de 1 a 65535"));
}

// A value as written in the file, read past the INI reader, which would take
// a "," as a list, a ";" as a comment, a "\\" as an escape and a leading "@"
// as a type mark, changing a password or a Windows path ("C:\\dados\\v.db")
// without a word. A secret runs to the end of the line; any other value ends
// at a ";" comment, as in the INI reader. Double quotes around the whole value
// keep blanks at its ends (and, in a path, a ";"); they are not part of it.
enum class Comments { PartOfValue, Allowed };

// Walks the file line by line, remembering the group of the last header, and takes the value from
// lines whose group and name both match. It runs to the end of the file instead of stopping at the
// first match. An absent key gives an empty string.
QString readAsWritten(const QString &iniFile, const QString &key, Comments comments)
{
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The key is split at its first "/": "database/name" looks for "name" under [database].
    const QString group = key.section('/', 0, 0), name = key.section('/', 1);
    QString current, value;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QChar::ByteOrderMark))  // Windows editors may start the file with one
            line = line.mid(1);
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // Only the first "=" separates name and value, so "password=a=b" gives "a=b". A line with
        // nothing before the "=" is skipped, and a commented ";password=x" does not match because
        // its name is ";password".
        const qsizetype eq = line.indexOf('=');
        if (current != group || eq <= 0 || line.left(eq).trimmed() != name)
            continue;
        value = line.mid(eq + 1).trimmed();  // the last one written counts, as for other keys
        // For a path written as "a;b.db" ; nota, the closing quote is found first and the text
        // after it dropped, which keeps the inner ";". Without quotes, a;b.db would end at the ";"
        // and give "a".
        const qsizetype closingQuote = value.startsWith('"') ? value.indexOf('"', 1) : -1;
        if (comments == Comments::Allowed && closingQuote > 0)
            value = value.left(closingQuote + 1);
        else if (comments == Comments::Allowed && value.contains(';'))
            value = value.left(value.indexOf(';')).trimmed();
        // Removes one pair of quotes only. The size test keeps a value that is a single quote
        // character from counting as a pair. A secret such as "a"b keeps its quote, since it does
        // not end with one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

QString readSecret(const QString &iniFile, const QString &key)
{
    return readAsWritten(iniFile, key, Comments::PartOfValue);
}

// A file named by a setting, beside the settings file when relative.
QString readPath(const QString &iniFile, const QString &key)
{
    // This trim comes after the quotes are removed, so blanks they kept at the ends are dropped
    // from a path, though not from a secret.
    return resolved(readAsWritten(iniFile, key, Comments::Allowed).trimmed(), iniFile);
}

// libpq's TLS modes for the shared server.
QString readSslMode(const QSettings &ini, const Settings &s)
{
    static const QStringList modes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    const QString mode = ini.value("database/sslmode").toString().trimmed().toLower();
    // An empty mode is passed on as it is, leaving the choice to libpq.
    if (mode.isEmpty() || modes.contains(mode))
        return mode;
    throw SettingsError(s.malformed("database/sslmode", QStringLiteral("use %1").arg(modes.join(", "))));
}

// Fills s.verifier in place. The values already in it serve as fallbacks for the counts, so the
// defaults declared in VerifierSettings hold for keys left blank.
void readVerifier(const QSettings &ini, Settings &s)
{
    VerifierSettings &v = s.verifier;
    const QString listen = ini.value("verifier/listen").toString().trimmed();
    if (!listen.isEmpty())
        v.listen = listen;
    // Uses readCount because readPort would refuse 0.
    v.port = readCount(ini, s, "verifier/port", v.port, 0, 65535);  // 0: any free port
    v.user = ini.value("verifier/user").toString();
    v.password = readSecret(s.sourceFile, "verifier/password");
    v.certificate = readPath(s.sourceFile, "verifier/certificate");
    v.key = readPath(s.sourceFile, "verifier/key");
    v.trustProxy = readBool(ini, s, "verifier/trustproxy", false);
    // The minimum is 0 in this group where 0 has a meaning of its own, as here, and 1 where a zero
    // time, pool or client count would leave nothing to work with.
    v.lookupsPerMinute = readCount(ini, s, "verifier/lookups", v.lookupsPerMinute, 0, 1000000);
    v.requestTimeoutSeconds = readCount(ini, s, "verifier/timeout", v.requestTimeoutSeconds, 1, 3600);
    v.threads = readCount(ini, s, "verifier/threads", v.threads, 0, 256);
    v.databaseSessions = readCount(ini, s, "verifier/pool", v.databaseSessions, 1, 90);
    v.deadlineSeconds = readCount(ini, s, "verifier/deadline", v.deadlineSeconds, 1, 60);
    v.retrySeconds = readCount(ini, s, "verifier/retry", v.retrySeconds, 1, 3600);
    v.connectionsPerClient = readCount(ini, s, "verifier/perclient", v.connectionsPerClient, 0, 100000);
    v.maxConnections = readCount(ini, s, "verifier/maxclients", v.maxConnections, 1, 100000);
}

// Deadlines are at most a day.
constexpr int maxSeconds = 24 * 3600;

} // namespace

QString Settings::builtInLaunchMarker()
{
    return QStringLiteral("/VELLACOR-INICIO");
}

// A relative VELLACOR_CONFIG is taken from the working directory. The fallback asks Qt for the
// program's folder, which needs a QCoreApplication to exist already.
QString Settings::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("VELLACOR_CONFIG");
    if (!fromEnv.isEmpty())
        return QFileInfo(fromEnv).absoluteFilePath();
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("vellacor.ini");
}

QString Settings::missing(const QString &key) const
{
    return QStringLiteral("A configuração \"%1\" não foi informada em %2.").arg(key, QDir::toNativeSeparators(sourceFile));
}

// The message carries the key and the rule, not the value found. The three texts go in through one
// arg call, so a "%1" inside a path or rule is not replaced in turn.
QString Settings::malformed(const QString &key, const QString &why) const
{
    return QStringLiteral("A configuração \"%1\" em %2 é inválida: %3.").arg(key, QDir::toNativeSeparators(sourceFile), why);
}

Settings Settings::load(const QString &path)
{
    Settings s;
    s.sourceFile = QFileInfo(path).absoluteFilePath();
    // QSettings treats a file that does not exist as an empty one without an error, which would
    // otherwise surface as a missing driver.
    if (!QFileInfo::exists(path))
        throw SettingsError(QStringLiteral("O arquivo de configuração %1 não foi encontrado.").arg(QDir::toNativeSeparators(s.sourceFile)));

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw SettingsError(QStringLiteral("O arquivo de configuração %1 não pôde ser lido.").arg(QDir::toNativeSeparators(s.sourceFile)));

    const QString driver = ini.value("database/driver").toString().trimmed().toLower();
    if (driver.isEmpty())
        throw SettingsError(s.missing("database/driver"));
    if (driver == "sqlite")
        s.database.driver = Dialect::Sqlite;
    else if (driver == "postgresql")
        s.database.driver = Dialect::PostgreSql;
    else if (driver == "oracle")
        s.database.driver = Dialect::Oracle;
    else
        throw SettingsError(s.malformed("database/driver", QStringLiteral("use sqlite, postgresql ou oracle")));

    s.database.name = readAsWritten(s.sourceFile, "database/name", Comments::Allowed).trimmed();
    if (s.database.name.isEmpty())
        throw SettingsError(s.missing("database/name"));
    // Only SQLite's name is a file. For the other engines it names a database or data source and
    // must not be turned into a path.
    if (s.database.driver == Dialect::Sqlite)
        s.database.name = resolved(s.database.name, s.sourceFile);
    s.database.host = ini.value("database/host").toString().trimmed();
    s.database.port = readPort(ini, s, "database/port", 0);
    s.database.user = ini.value("database/user").toString();
    s.database.password = readSecret(s.sourceFile, "database/password");
    s.database.sslMode = readSslMode(ini, s);
    // SQLite has no accounts, so a user is asked for only with the server engines.
    if (s.database.driver != Dialect::Sqlite && s.database.user.isEmpty())
        throw SettingsError(s.missing("database/user"));
    s.database.connectTimeoutSeconds = readCount(ini, s, "database/timeout", s.database.connectTimeoutSeconds, 1, maxSeconds);
    s.database.statementTimeoutSeconds =
        readCount(ini, s, "database/statementtimeout", s.database.statementTimeoutSeconds, 1, maxSeconds);

    s.directory.kind = ini.value("directory/kind").toString().trimmed().toLower();
    s.directory.uri = ini.value("directory/uri").toString().trimmed();
    s.directory.bindTemplate = ini.value("directory/bind").toString().trimmed();
    s.directory.tls = readBool(ini, s, "directory/tls", true);
    s.directory.caFile = readPath(s.sourceFile, "directory/cafile");
    s.directory.file = readPath(s.sourceFile, "directory/file");
    s.directory.timeoutSeconds = readCount(ini, s, "directory/timeout", s.directory.timeoutSeconds, 1, maxSeconds);

    s.ftp.host = ini.value("ftp/host").toString().trimmed();
    s.ftp.port = readPort(ini, s, "ftp/port", 21);
    s.ftp.user = ini.value("ftp/user").toString();
    s.ftp.password = readSecret(s.sourceFile, "ftp/password");
    s.ftp.tls = readBool(ini, s, "ftp/tls", true);
    s.ftp.caFile = readPath(s.sourceFile, "ftp/cafile");
    s.ftp.timeoutSeconds = readCount(ini, s, "ftp/timeout", s.ftp.timeoutSeconds, 1, maxSeconds);
    // The upper limit, 1 << 30, is 1,073,741,824 and still fits an int.
    s.ftp.minRate = readCount(ini, s, "ftp/minrate", s.ftp.minRate, 1, 1 << 30);
    s.ftp.maxFileSeconds = readCount(ini, s, "ftp/maxtime", s.ftp.maxFileSeconds, 1, maxSeconds);

    s.verificationAddress = ini.value("certificate/verification").toString().trimmed();
    s.verificationCode = readBool(ini, s, "certificate/code", true);
    readVerifier(ini, s);
    s.launchMarker = ini.value("launch/marker").toString();
    // A blank marker takes the built-in one, so launchMarker is never empty after loading.
    if (s.launchMarker.isEmpty())
        s.launchMarker = builtInLaunchMarker();
    s.publisherKey = ini.value("release/publickey").toString().trimmed();
    return s;
}

// Reports the first problem found, kind before its details. The exact comparisons with "ldap" and
// "local" rely on load having put kind in lower case.
void Settings::requireDirectory() const
{
    if (directory.kind.isEmpty())
        throw SettingsError(missing("directory/kind"));
    if (directory.kind == "ldap") {
        if (directory.uri.isEmpty())
            throw SettingsError(missing("directory/uri"));
        if (!directory.uri.startsWith("ldap://") && !directory.uri.startsWith("ldaps://"))
            throw SettingsError(malformed("directory/uri", QStringLiteral("use ldap:// ou ldaps://")));
        if (directory.bindTemplate.isEmpty())
            throw SettingsError(missing("directory/bind"));
        // Without the placeholder, the bind name would be the same whoever signs in.
        if (!directory.bindTemplate.contains("{user}"))
            throw SettingsError(malformed("directory/bind", QStringLiteral("o modelo deve conter {user}")));
    } else if (directory.kind == "local") {
        if (directory.file.isEmpty())
            throw SettingsError(missing("directory/file"));
    } else {
        throw SettingsError(malformed("directory/kind", QStringLiteral("use ldap ou local")));
    }
}

// Unlike the database password, which load accepts empty, the FTP password must be present here.
void Settings::requireFtp() const
{
    if (ftp.host.isEmpty())
        throw SettingsError(missing("ftp/host"));
    if (ftp.user.isEmpty())
        throw SettingsError(missing("ftp/user"));
    if (ftp.password.isEmpty())
        throw SettingsError(missing("ftp/password"));
}

void Settings::requirePublisherKey() const
{
    if (publisherKey.isEmpty())
        throw SettingsError(missing("release/publickey"));
}

} // namespace vellacor
