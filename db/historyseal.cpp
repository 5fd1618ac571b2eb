#include "historyseal.h"

#include <sodium.h>

namespace vellacor::history::detail {
namespace {

// Characters (code points) of a UTF-8 text: every byte but the continuation ones.
qsizetype characters(QByteArrayView utf8)
{
    qsizetype n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

QByteArray sealOf(QByteArrayView previous, const SealedFields &fields)
{
    qsizetype size = previous.size() + 1 + 8 * SealedFieldCount;
    for (const std::optional<QByteArrayView> &field : fields)
        size += field ? field->size() : 0;
    QByteArray text;
    text.reserve(size);
    text.append(previous).append('\n');
    for (const std::optional<QByteArrayView> &field : fields) {
        if (!field)
            text.append('-');
        else
            text.append(QByteArray::number(characters(*field))).append(':').append(*field);
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(text.constData()),
                       static_cast<unsigned long long>(text.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

} // namespace vellacor::history::detail
