/*
 * Checks and stores passwords in a text file that is read whole on each call. A login takes the
 * hash from the first line whose user part matches and lets libsodium verify the password against
 * it. Setting a password changes or appends the user's line in memory, then writes the complete
 * list back through QSaveFile. Both paths lower-case the name, so lookups depend on the file
 * holding lower-case names, and both need sodiumReady to succeed before any hashing.
 */
#include "localdirectory.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <sodium.h>

namespace vellacor {

namespace {

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool sodiumReady()
{
    // sodium_init returns 1 when the library was already initialised, so only a negative value is
    // a failure. The static keeps the first outcome for the life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The user part of a line, or nothing for a line that is not "<user>:<hash>".
QByteArray userOf(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    // A line starting with the colon gives an empty name too, which matches nobody because both
    // callers turn empty names away first.
    return colon > 0 ? line.left(colon) : QByteArray();
}

bool verifyHash(const QByteArray &hash, const QByteArray &password)
{
    const QByteArray terminated = hash + '\0';
    return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

// A hash no password matches, checked for unknown users so that they take as
// long to refuse as known ones.
const QByteArray &decoyHash()
{
    static const QByteArray hash = [] {
        char out[crypto_pwhash_STRBYTES];
        unsigned char seed[32];
        randombytes_buf(seed, sizeof seed);
        // Without memory for it the decoy stays empty, which verifies nothing.
        if (crypto_pwhash_str(out, reinterpret_cast<const char *>(seed), sizeof seed,
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            return QByteArray();
        return QByteArray(out);
    }();
    return hash;
}

bool readLines(const QString &file, QList<QByteArray> *lines, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("O arquivo de senhas %1 não pôde ser lido: %2").arg(file, f.errorString());
        return false;
    }
    // Dropping a trailing "\r" lets a file with Windows line ends match. Empty lines are lost
    // here, so setPassword does not write them back.
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines->append(line);
    }
    return true;
}

} // namespace

LocalDirectory::LocalDirectory(const QString &file) : m_file(file) {}

DirectoryResult LocalDirectory::authenticate(const QString &user, const QString &password)
{
    if (password.isEmpty() || user.isEmpty())
        return DirectoryResult::refuse();
    if (!sodiumReady())
        return DirectoryResult::fail(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));

    QList<QByteArray> lines;
    QString error;
    if (!readLines(m_file, &lines, &error))
        return DirectoryResult::fail(error);

    const QByteArray name = user.toLower().toUtf8();
    QByteArray secret = password.toUtf8();
    // Fetched before the search for known and unknown names alike, so the one-time cost of making
    // the decoy does not show whether a name exists.
    QByteArray hash = decoyHash();
    bool known = false;
    for (const QByteArray &line : std::as_const(lines)) {
        if (userOf(line) == name) {
            // Skips the name and its colon, counted in UTF-8 bytes: for "ana" the hash starts at
            // index 4.
            hash = line.mid(name.size() + 1);
            known = true;
            break;
        }
    }
    // The hash is verified before known is looked at; the other way round, && would skip the slow
    // step for unknown users.
    const bool ok = verifyHash(hash, secret) && known;
    sodium_memzero(secret.data(), size_t(secret.size()));
    return ok ? DirectoryResult::accept() : DirectoryResult::refuse();
}

bool LocalDirectory::setPassword(const QString &file, const QString &user, const QString &password, QString *error)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    const QString name = user.trimmed().toLower();
    // Such characters would break the line format: a user "a:b" would be read back as user "a".
    if (name.isEmpty() || name.contains(u':') || name.contains(u'\n') || name.contains(u'\r')) {
        why = QStringLiteral("O nome de usuário \"%1\" não pode ser usado.").arg(user);
        return false;
    }
    if (password.isEmpty()) {
        why = QStringLiteral("A senha não pode ser vazia.");
        return false;
    }
    if (!sodiumReady()) {
        why = QStringLiteral("A biblioteca de criptografia não pôde ser iniciada.");
        return false;
    }

    QList<QByteArray> lines;
    // A missing file means an empty list, but one that exists and cannot be read stops here, since
    // going on would replace the other users' lines with this one alone.
    if (QFile::exists(file) && !readLines(file, &lines, &why))
        return false;

    QByteArray secret = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(hash, secret.constData(), static_cast<unsigned long long>(secret.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (rc != 0) {
        why = QStringLiteral("Não houve memória para calcular a senha.");
        return false;
    }

    const QByteArray entry = name.toUtf8() + ':' + QByteArray(hash);
    bool replaced = false;
    // No break after a match: if the name is on several lines, all get the new hash and no old
    // password remains in the file.
    for (QByteArray &line : lines) {
        if (userOf(line) == name.toUtf8()) {
            line = entry;
            replaced = true;
        }
    }
    if (!replaced)
        lines.append(entry);

    // A new file is created empty and private first, so that the save below,
    // which keeps the permissions of the file it replaces, never exposes it.
    if (!QFile::exists(file)) {
        QFile created(file);
        if (!created.open(QIODevice::WriteOnly, ownerOnly)) {
            why = QStringLiteral("O arquivo de senhas %1 não pôde ser criado: %2").arg(file, created.errorString());
            return false;
        }
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        why = QStringLiteral("O arquivo de senhas %1 não pôde ser gravado: %2").arg(file, out.errorString());
        return false;
    }
    for (const QByteArray &line : std::as_const(lines))
        out.write(line + '\n');
    // QSaveFile remembers a failed write and makes commit return false, so the writes above need
    // no check of their own. Until commit succeeds the old file stays in place.
    if (!out.commit()) {
        why = QStringLiteral("O arquivo de senhas %1 não pôde ser gravado: %2").arg(file, out.errorString());
        return false;
    }
    QFile::setPermissions(file, ownerOnly);
    return true;
}

} // namespace vellacor
