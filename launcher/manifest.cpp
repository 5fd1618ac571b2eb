#include "manifest.h"

#include "moments.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <mutex>
#include <sodium.h>

namespace vellacor::pardelo {

namespace {

const QByteArray header = "vellacor-release-manifest 1";
const char *const fieldNames[] = {"application", "moment", "size", "sha256"};

void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
    });
}

// Strict base64 of exactly `size` bytes; empty otherwise.
QByteArray decodeKey(const QByteArray &base64, qsizetype size)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

std::optional<QDateTime> parseMoment(const QString &text)
{
    const QDateTime moment = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

} // namespace

QByteArray Manifest::toBytes() const
{
    return header + "\n"
           + "application: " + applicationKey.toUtf8() + "\n"
           + "moment: " + momentText(moment).toUtf8() + "\n"
           + "size: " + QByteArray::number(size) + "\n"
           + "sha256: " + sha256.toHex() + "\n";
}

std::optional<Manifest> Manifest::parse(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 5 || lines[0] != header)
        return std::nullopt;
    QByteArrayList values;
    for (int i = 0; i < 4; ++i) {
        const QByteArray prefix = QByteArray(fieldNames[i]) + ": ";
        if (!lines[i + 1].startsWith(prefix))
            return std::nullopt;
        values << lines[i + 1].mid(prefix.size());
    }
    Manifest m;
    m.applicationKey = QString::fromUtf8(values[0]);
    const auto moment = parseMoment(QString::fromUtf8(values[1]));
    bool sizeOk = false;
    m.size = values[2].toLongLong(&sizeOk);
    m.sha256 = QByteArray::fromHex(values[3]);
    if (m.applicationKey.isEmpty() || !moment || !sizeOk || m.size < 0 || values[3].size() != 64
        || m.sha256.size() != 32 || m.sha256.toHex() != values[3].toLower())
        return std::nullopt;
    m.moment = *moment;
    return m;
}

std::optional<Manifest> Manifest::describeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    Manifest m;
    m.size = file.size();
    m.sha256 = hash.result();
    return m;
}

QString refusalMessage(Refusal refusal)
{
    const QString refused = QStringLiteral("A atualização foi recusada e o sistema atual foi mantido: %1");
    switch (refusal) {
    case Refusal::None: return {};
    case Refusal::NoPublisherKey:
        return refused.arg(QStringLiteral("a chave pública de publicação (release/publickey) não está configurada."));
    case Refusal::BadPublisherKey:
        return refused.arg(QStringLiteral("a chave pública de publicação (release/publickey) é inválida."));
    case Refusal::BadSignature:
        return refused.arg(QStringLiteral("a assinatura do manifesto da versão não confere."));
    case Refusal::MalformedManifest:
        return refused.arg(QStringLiteral("o manifesto da versão está malformado."));
    case Refusal::WrongApplication:
        return refused.arg(QStringLiteral("o manifesto da versão pertence a outro sistema."));
    case Refusal::WrongMoment:
        return refused.arg(QStringLiteral("o manifesto da versão não corresponde à data e hora registradas da atualização."));
    case Refusal::WrongSize:
        return refused.arg(QStringLiteral("o tamanho do arquivo recebido difere do manifesto."));
    case Refusal::WrongChecksum:
        return refused.arg(QStringLiteral("o conteúdo do arquivo recebido difere do manifesto (SHA-256)."));
    }
    return {};
}

Refusal verifyManifest(const QByteArray &manifestBytes, const QByteArray &signatureText,
                       const QString &publisherKey, const QString &applicationKey,
                       const QDateTime &moment, Manifest *out)
{
    initSodium();
    if (publisherKey.trimmed().isEmpty())
        return Refusal::NoPublisherKey;
    const QByteArray key = decodeKey(publisherKey.toLatin1(), crypto_sign_PUBLICKEYBYTES);
    if (key.isEmpty())
        return Refusal::BadPublisherKey;
    const QByteArray signature = decodeKey(signatureText, crypto_sign_BYTES);
    if (signature.isEmpty()
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(manifestBytes.constData()),
                                       manifestBytes.size(),
                                       reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return Refusal::BadSignature;
    const auto manifest = Manifest::parse(manifestBytes);
    if (!manifest)
        return Refusal::MalformedManifest;
    if (manifest->applicationKey != applicationKey)
        return Refusal::WrongApplication;
    if (manifest->moment != moment)
        return Refusal::WrongMoment;
    if (out)
        *out = *manifest;
    return Refusal::None;
}

Refusal verifyPayload(const Manifest &manifest, qint64 size, const QByteArray &sha256)
{
    if (size != manifest.size)
        return Refusal::WrongSize;
    if (sha256 != manifest.sha256)
        return Refusal::WrongChecksum;
    return Refusal::None;
}

KeyPair generateKeyPair()
{
    initSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair pair{QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64(),
                 QByteArray(reinterpret_cast<const char *>(sk), sizeof sk).toBase64()};
    sodium_memzero(sk, sizeof sk);
    return pair;
}

QByteArray publicKeyOf(const QByteArray &secretKeyBase64)
{
    initSodium();
    QByteArray sk = decodeKey(secretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (sk.isEmpty())
        return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, reinterpret_cast<const unsigned char *>(sk.constData()));
    sodium_memzero(sk.data(), sk.size());
    return QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toBase64();
}

QByteArray sign(const QByteArray &message, const QByteArray &secretKeyBase64)
{
    initSodium();
    QByteArray sk = decodeKey(secretKeyBase64, crypto_sign_SECRETKEYBYTES);
    if (sk.isEmpty())
        return {};
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                         message.size(), reinterpret_cast<const unsigned char *>(sk.constData()));
    sodium_memzero(sk.data(), sk.size());
    return QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64();
}

} // namespace vellacor::pardelo
