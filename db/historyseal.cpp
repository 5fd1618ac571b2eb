#include "historyseal.h"

#include <sodium.h>

namespace vellacor::history::detail {
namespace {

// Characters (code points) of a UTF-8 text: every byte but the continuation ones.
qsizetype characters(const QByteArray &utf8)
{
    qsizetype n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

QByteArray sealOf(const QByteArray &previous, const SealedFields &fields)
{
    QByteArray text = previous + '\n';
    for (const std::optional<QByteArray> &field : fields) {
        if (!field)
            text += '-';
        else
            text += QByteArray::number(characters(*field)) + ':' + *field;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.constData()),
                       static_cast<unsigned long long>(text.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

} // namespace vellacor::history::detail
