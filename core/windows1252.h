#pragma once
// The Windows Latin-1 code page (Windows-1252): the exam results file is
// read in it, the delimited text export is written in it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vellacor {

// Decodes Windows-1252 bytes. Qt's decoder (through ICU) is used when this Qt
// build offers it; otherwise a table of the 0x80-0x9F range plus Latin-1.
// Either way the five bytes the code page leaves undefined map to the C1
// control characters of the same value, so no byte is ever lost.
QString decodeWindows1252(QByteArrayView bytes);

// The table-based decoding on its own (also what decodeWindows1252 falls back to).
QString decodeWindows1252ByTable(QByteArrayView bytes);

// Encodes text in the code page; a character it has no byte for (the five
// undefined bytes' control characters included) becomes '?', as the
// system's own conversion writes it; a character outside the Basic
// Multilingual Plane is one '?'.
QByteArray encodeWindows1252(const QString &text);

// Appends UTF-8 text in the code page: the same bytes as
// encodeWindows1252(QString::fromUtf8(utf8)), without the string on the way.
void appendWindows1252(QByteArray &out, QByteArrayView utf8);

// The same bytes written from `to`, which has room for utf8.size() bytes;
// the end of what was written, or nullptr for a text that is not strictly
// valid UTF-8 or holds a byte-order mark (appendWindows1252 hands such a
// text to Qt's decoder).
char *putWindows1252(char *to, QByteArrayView utf8);

} // namespace vellacor
