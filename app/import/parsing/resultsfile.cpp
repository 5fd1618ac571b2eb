#include "resultsfile.h"

#include "windows1252.h"

#include <QIODevice>
#include <QUtf8StringView>

#include <algorithm>

namespace vellacor {

namespace {

constexpr char endOfFileMark = 26;
constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr qint64 scanChunk = 64 * 1024;

bool isContinuationByte(char b)
{
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

// The number of bytes at the end of the chunk that may start a multi-byte
// sequence finished in the next chunk (at most three).
qsizetype unfinishedTail(const QByteArray &chunk)
{
    qsizetype i = chunk.size() - 1;
    while (i >= 0 && chunk.size() - i <= 3 && isContinuationByte(chunk[i]))
        --i;
    if (i < 0 || static_cast<unsigned char>(chunk[i]) < 0xC0)
        return 0;  // ends on a plain byte or a finished sequence (or an invalid one, caught anyway)
    return chunk.size() - i;
}

} // namespace

QString encodingName(ResultsEncoding encoding)
{
    return encoding == ResultsEncoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252");
}

ResultsFileReader::ResultsFileReader(QIODevice &device) : m_device(device)
{
    detectEncoding();
}

void ResultsFileReader::detectEncoding()
{
    char start[3] = {};
    if (m_device.peek(start, 3) == 3 && QByteArrayView(start, 3) == QByteArrayView(utf8Mark, 3)) {
        m_device.skip(3);
        m_encoding = ResultsEncoding::Utf8;
        return;
    }
    if (m_device.isSequential())
        return;

    const qint64 origin = m_device.pos();
    bool multiByte = false;
    bool valid = true;
    QByteArray carried;
    while (valid) {
        QByteArray chunk = carried + m_device.read(scanChunk);
        const bool last = m_device.atEnd() || chunk.size() == carried.size();
        const qsizetype tail = last ? 0 : unfinishedTail(chunk);
        carried = chunk.right(tail);
        chunk.chop(tail);
        multiByte = multiByte || std::any_of(chunk.cbegin(), chunk.cend(), [](char b) { return b & 0x80; });
        valid = QUtf8StringView(chunk).isValidUtf8();
        if (last)
            break;
    }
    m_device.seek(origin);
    if (valid && multiByte)
        m_encoding = ResultsEncoding::Utf8;
}

bool ResultsFileReader::atEnd()
{
    if (!m_ended) {
        char next = 0;
        m_ended = m_device.atEnd() || (m_device.peek(&next, 1) == 1 && next == endOfFileMark);
    }
    return m_ended;
}

qint64 ResultsFileReader::skipRestOfLine()
{
    qint64 skipped = 0;
    char buffer[scanChunk];
    char before = 0;  // the byte before the LF, to leave out the CR of CR LF
    for (;;) {
        const qint64 n = m_device.readLine(buffer, sizeof buffer);
        if (n <= 0)
            return skipped;
        skipped += n;
        if (buffer[n - 1] == '\n') {
            if (n >= 2)
                before = buffer[n - 2];
            return skipped - (before == '\r' ? 2 : 1);
        }
        before = buffer[n - 1];
    }
}

QString ResultsFileReader::readLine()
{
    m_lastLineBytes = 0;
    if (atEnd())
        return {};
    // Room for a whole line of maxLineBytes with its CR LF; a line that fills
    // it without its LF is too long, and its rest is skipped.
    QByteArray &bytes = m_line;  // kept between lines: its room is allocated once
    bytes.resize(maxLineBytes + 3);
    const qint64 n = std::max<qint64>(0, m_device.readLine(bytes.data(), bytes.size()));
    bytes.truncate(n);
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    else if (n == maxLineBytes + 2)
        m_lastLineBytes = skipRestOfLine();
    bytes.replace("\r", "");  // the CR of CR LF, and any lone CR
    m_lastLineBytes += bytes.size();
    if (bytes.size() > maxLineBytes)
        bytes.truncate(maxLineBytes);
    return m_encoding == ResultsEncoding::Utf8 ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

} // namespace vellacor
