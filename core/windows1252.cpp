#include "windows1252.h"

#include "utf8.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace vellacor {
namespace {

// 0x80..0x9F; the undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a character, '?' when the code page has none. The undefined
// bytes decode to their C1 control characters but are never written.
char encodedByte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    if (c > 0xFF) {
        const auto at = std::find(kHighControls.begin(), kHighControls.end(), c);
        if (at != kHighControls.end())
            return char(0x80 + (at - kHighControls.begin()));
    }
    return '?';
}

bool qtDecoderAvailable()
{
    static const bool available = QStringDecoder("windows-1252").isValid();
    return available;
}

} // namespace

QString decodeWindows1252ByTable(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = QChar(b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // Plain ASCII is the common case and needs no conversion table at all.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    if (qtDecoderAvailable()) {
        // A single-byte code page carries no state from one call to the next,
        // so one decoder per thread serves every line.
        thread_local QStringDecoder decoder("windows-1252");
        return decoder.decode(bytes);
    }
    return decodeWindows1252ByTable(bytes);
}

QByteArray encodeWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;  // one character outside the code page, one '?'
        out += encodedByte(c);
    }
    return out;
}

char *putWindows1252(char *to, QByteArrayView utf8)
{
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
        // Runs of plain ASCII, most of every text, are copied as they are.
        const char *ascii = p;
        while (ascii < end && static_cast<unsigned char>(*ascii) < 0x80)
            ++ascii;
        memcpy(to, p, size_t(ascii - p));
        to += ascii - p;
        p = ascii;
        if (p == end)
            break;
        const char32_t c = utf8::nextCharacter(p, end);
        if (c == utf8::handToQt)
            return nullptr;
        *to++ = encodedByte(c);
    }
    return to;
}

void appendWindows1252(QByteArray &out, QByteArrayView utf8)
{
    const qsizetype start = out.size();
    out.resize(start + utf8.size());  // never more bytes than the UTF-8 text
    if (const char *end = putWindows1252(out.data() + start, utf8)) {
        out.resize(end - out.constData());
        return;
    }
    out.resize(start);
    out += encodeWindows1252(QString::fromUtf8(utf8));
}

} // namespace vellacor
