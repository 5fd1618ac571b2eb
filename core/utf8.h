#pragma once
// Reading UTF-8 one character at a time, for writers that take the engine's
// UTF-8 bytes as they are instead of making a QString of every value.

#include <QByteArrayView>

namespace vellacor::utf8 {

// What nextCharacter() answers for bytes a writer should hand to Qt's own
// decoder instead: anything but strictly valid UTF-8 (where Qt puts
// replacement characters), and the byte-order mark.
inline constexpr char32_t handToQt = 0xFFFFFFFF;

// The character starting at `p` (before `end`), with `p` moved past it.
inline char32_t nextCharacter(const char *&p, const char *end)
{
    const auto byte = [](const char *at) { return static_cast<unsigned char>(*at); };
    const unsigned char lead = byte(p);
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    int length = 0;
    char32_t c = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return handToQt;
    }
    if (end - p < length)
        return handToQt;
    for (int i = 1; i < length; ++i) {
        const unsigned char follow = byte(p + i);
        if ((follow & 0xC0) != 0x80)
            return handToQt;
        c = (c << 6) | (follow & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF)
        return handToQt;
    p += length;
    return c;
}

} // namespace vellacor::utf8
