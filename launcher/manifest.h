#pragma once
// The signed release manifest that travels beside each desk executable on the
// release server: which program and release it belongs to and the size and
// SHA-256 of the executable, signed with the publisher's Ed25519 key.
//
// Text form (UTF-8, one "name: value" per line, in this order):
//   vellacor-release-manifest 1
//   application: PARDELO.EXE
//   moment: 31/01/2024 10:30:00
//   size: 1234567
//   sha256: <64 hexadecimal digits>
// The signature file holds the base64 of the 64-byte detached signature of
// the manifest's exact bytes.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vellacor::pardelo {

struct Manifest {
    QString applicationKey;
    QDateTime moment;
    qint64 size = 0;
    QByteArray sha256;  // 32 raw bytes

    QByteArray toBytes() const;
    // Empty when the text is not a manifest of this form.
    static std::optional<Manifest> parse(const QByteArray &bytes);
    // Size and SHA-256 of a file; empty when it cannot be read.
    static std::optional<Manifest> describeFile(const QString &path);
};

enum class Refusal {
    None,
    NoPublisherKey,       // no public key in the settings
    BadPublisherKey,      // the setting is not a base64 Ed25519 public key
    BadSignature,         // not signed by the publisher's key (or altered)
    MalformedManifest,
    WrongApplication,     // signed for another program
    WrongMoment,          // signed for another release than the recorded one
    WrongSize,
    WrongChecksum,
};

// The message shown to the user when an update is refused.
QString refusalMessage(Refusal refusal);

// Checks the signature with `publisherKey` (base64) and that the manifest
// names `applicationKey` and exactly `moment`. On success `out` receives the
// manifest whose size and checksum the downloaded file must then match.
Refusal verifyManifest(const QByteArray &manifestBytes, const QByteArray &signatureText,
                       const QString &publisherKey, const QString &applicationKey,
                       const QDateTime &moment, Manifest *out);

// Compares what was received with what the manifest announces.
Refusal verifyPayload(const Manifest &manifest, qint64 size, const QByteArray &sha256);

// Keys for the publisher's tool, base64 encoded.
struct KeyPair {
    QByteArray publicKey;  // 32 bytes, base64
    QByteArray secretKey;  // 64 bytes, base64
};
KeyPair generateKeyPair();
// The public key belonging to a secret key; empty when the text is not one.
QByteArray publicKeyOf(const QByteArray &secretKeyBase64);
// The base64 detached signature of `message`; empty when the key is not one.
QByteArray sign(const QByteArray &message, const QByteArray &secretKeyBase64);

} // namespace vellacor::pardelo
