#include "historyseal.h"

#include "dberror.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace vellacor::history::detail {
namespace {

// Characters (code points) of a UTF-8 text: every byte but the continuation
// ones (10xxxxxx), counted eight bytes at a time.
qsizetype characters(QByteArrayView utf8)
{
    constexpr quint64 High = 0x8080808080808080ULL;
    const char *p = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype continuation = 0, i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        const quint64 marks = (w & High & ~(w << 1)) >> 7;          // 1 in each continuation byte
        continuation += qsizetype((marks * 0x0101010101010101ULL) >> 56);  // their sum
    }
    for (; i < size; ++i)
        continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
    return size - continuation;
}

// libcrypto's SHA-256, which uses the processor's own SHA instructions where
// it has them: the seal is worked out for every written row.
const EVP_MD *sha256()
{
    static EVP_MD *fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

} // namespace

QByteArray sealOf(QByteArrayView previous, const SealedFields &fields)
{
    // Kept for its capacity: a seal is worked out for each row written.
    thread_local std::vector<char> text;
    qsizetype size = previous.size() + 1 + 24 * SealedFieldCount;
    for (const std::optional<QByteArrayView> &field : fields)
        size += field ? field->size() : 0;
    text.resize(size_t(size));
    char *out = text.data();
    const auto put = [&out](QByteArrayView bytes) {
        if (!bytes.isEmpty())
            std::memcpy(out, bytes.data(), size_t(bytes.size()));
        out += bytes.size();
    };
    put(previous);
    *out++ = '\n';
    for (const std::optional<QByteArrayView> &field : fields) {
        if (!field) {
            *out++ = '-';
            continue;
        }
        out = std::to_chars(out, out + 24, characters(*field)).ptr;
        *out++ = ':';
        put(*field);
    }
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || !EVP_DigestInit_ex(context.get(), sha256(), nullptr)
        || !EVP_DigestUpdate(context.get(), text.data(), size_t(out - text.data()))
        || !EVP_DigestFinal_ex(context.get(), digest, &length))
        throw DbError(QStringLiteral("O selo do histórico não pôde ser calculado (SHA-256)."));
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray seal(2 * qsizetype(length), Qt::Uninitialized);
    for (unsigned int i = 0; i < length; ++i) {
        seal[2 * i] = hex[digest[i] >> 4];
        seal[2 * i + 1] = hex[digest[i] & 15];
    }
    return seal;
}

} // namespace vellacor::history::detail
