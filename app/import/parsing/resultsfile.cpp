#include "resultsfile.h"

#include "windows1252.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QUtf8StringView>

#include <cstring>

namespace vellacor {

namespace {

constexpr char endOfFileMark = 26;
constexpr qint64 readChunk = 64 * 1024;
// Where a line's end is looked for, CRs included; beyond it the line is too long whatever it holds.
constexpr qsizetype maxRawLineBytes = 2 * ResultsFileReader::maxLineBytes + 2;
// Stands in the UTF-8 that a UTF-16 file is turned into for a code unit
// that is no character (a lone surrogate, an odd last byte): never valid UTF-8.
constexpr char notUtf16 = '\xFF';

bool isPlainAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    quint64 high = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p < end; ++p)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

QString notTextMessage(int line, bool nul)
{
    if (nul)
        return QStringLiteral("O arquivo não é um arquivo de texto: a linha %1 tem caracteres nulos.").arg(line);
    return QStringLiteral("O arquivo não é um arquivo de texto: a linha %1 passa de %2 bytes.")
        .arg(line)
        .arg(ResultsFileReader::maxLineBytes);
}

} // namespace

QString encodingName(ResultsEncoding encoding)
{
    switch (encoding) {
    case ResultsEncoding::Windows1252: break;
    case ResultsEncoding::Utf8: return QStringLiteral("UTF-8");
    case ResultsEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case ResultsEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
    }
    return QStringLiteral("Windows-1252");
}

// The device's bytes split into lines, a UTF-16 file turned into UTF-8 on
// the way. A line is given as a view that holds until the next one.
class ResultsFileReader::Lines {
public:
    enum class Next { Line, End, NoLineEnd };

    Lines(QIODevice &device, ResultsEncoding encoding)
        : m_device(device), m_utf16(encoding == ResultsEncoding::Utf16LE || encoding == ResultsEncoding::Utf16BE),
          m_bigEndian(encoding == ResultsEncoding::Utf16BE)
    {
    }

    // At the end of the device, or at an end-of-file mark at a line's start.
    bool atEnd()
    {
        if (m_pos >= readChunk) {  // what was given is dropped now and then, not on every line
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        while (m_pos == m_buffer.size())
            if (!fill())
                return true;
        return m_buffer.at(m_pos) == endOfFileMark;
    }

    // A line without its end and without CRs; NoLineEnd gives what was
    // read of a line too long to be text.
    Next next(QByteArrayView &line)
    {
        if (atEnd())
            return Next::End;
        qsizetype searchFrom = m_pos;
        qsizetype lineEnd = -1;
        bool ended = false;
        while (lineEnd < 0) {
            const void *lf = std::memchr(m_buffer.constData() + searchFrom, '\n', size_t(m_buffer.size() - searchFrom));
            if (lf) {
                lineEnd = static_cast<const char *>(lf) - m_buffer.constData();
                break;
            }
            searchFrom = m_buffer.size();
            if (searchFrom - m_pos > maxRawLineBytes) {
                line = QByteArrayView(m_buffer).sliced(m_pos, maxRawLineBytes);
                return Next::NoLineEnd;
            }
            if (!fill()) {
                lineEnd = m_buffer.size();  // the last line, without an end of its own
                ended = true;
            }
        }
        QByteArrayView content = QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos);
        m_pos = ended ? lineEnd : lineEnd + 1;
        if (content.endsWith('\r'))
            content.chop(1);
        if (content.contains('\r')) {  // a lone CR is dropped
            m_withoutCr = content.toByteArray();
            m_withoutCr.replace("\r", "");
            content = m_withoutCr;
        }
        line = content;
        return content.size() > maxLineBytes ? Next::NoLineEnd : Next::Line;
    }

private:
    // More bytes at the end of the buffer (perhaps none, when only half a
    // UTF-16 code unit came); false at the end of the device.
    bool fill()
    {
        if (m_deviceEnded)
            return false;
        if (!m_utf16) {
            const qsizetype old = m_buffer.size();
            m_buffer.resize(old + readChunk);
            const qint64 n = m_device.read(m_buffer.data() + old, readChunk);
            m_buffer.resize(old + std::max<qint64>(0, n));
            m_deviceEnded = n <= 0;
            return !m_deviceEnded;
        }
        QByteArray raw = m_oddByte + m_device.read(readChunk);
        if (raw.size() == m_oddByte.size()) {
            m_deviceEnded = true;
            if (m_oddByte.isEmpty() && !m_highSurrogate)
                return false;
            m_buffer.append(notUtf16);  // an odd last byte, or a surrogate without its pair
            return true;
        }
        m_oddByte = raw.size() % 2 ? raw.right(1) : QByteArray();
        raw.chop(raw.size() % 2);
        const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
        for (qsizetype i = 0; i < raw.size(); i += 2) {
            const char16_t unit = m_bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1])
                                              : char16_t(bytes[i + 1] << 8 | bytes[i]);
            if (m_highSurrogate) {
                const char16_t high = m_highSurrogate;
                m_highSurrogate = 0;
                if (QChar::isLowSurrogate(unit)) {
                    appendUtf8(m_buffer, QChar::surrogateToUcs4(high, unit));
                    continue;
                }
                m_buffer.append(notUtf16);
            }
            if (QChar::isHighSurrogate(unit))
                m_highSurrogate = unit;
            else if (QChar::isLowSurrogate(unit))
                m_buffer.append(notUtf16);
            else
                appendUtf8(m_buffer, unit);
        }
        return true;
    }

    QIODevice &m_device;
    const bool m_utf16;
    const bool m_bigEndian;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QByteArray m_withoutCr;
    QByteArray m_oddByte;
    char16_t m_highSurrogate = 0;
    bool m_deviceEnded = false;
};

// Whether each line reads in the file's code page: the one its byte-order
// mark names, or the one its first line that is not plain ASCII reads in.
class ResultsFileReader::CodePage {
public:
    explicit CodePage(std::optional<ResultsEncoding> marked) : m_marked(marked) {}

    ResultsEncoding encoding() const { return m_marked ? *m_marked : m_found ? *m_found : ResultsEncoding::Windows1252; }
    // Lines of a UTF-16 file come turned into UTF-8.
    bool readsAsUtf8() const { return encoding() != ResultsEncoding::Windows1252; }

    // Why the line (its number from 1) does not read in the file's code page; nothing when it does.
    std::optional<QString> misfit(QByteArrayView line, int number)
    {
        if (isPlainAscii(line))
            return std::nullopt;
        const bool utf8 = QUtf8StringView(line).isValidUtf8();
        const ResultsEncoding reads = utf8 ? ResultsEncoding::Utf8 : ResultsEncoding::Windows1252;
        if (m_marked) {
            if (utf8)
                return std::nullopt;
            const QString name = *m_marked == ResultsEncoding::Utf8 ? encodingName(*m_marked) : QStringLiteral("UTF-16");
            return QStringLiteral("O arquivo começa com a marca de %1, mas a linha %2 não está em %1.").arg(name).arg(number);
        }
        if (!m_found) {
            m_found = reads;
            m_foundAt = number;
        }
        if (reads == *m_found)
            return std::nullopt;
        return QStringLiteral("O arquivo não está em uma só codificação: a linha %1 está em %2 e a linha %3, em %4.")
            .arg(m_foundAt)
            .arg(encodingName(*m_found))
            .arg(number)
            .arg(encodingName(reads));
    }

private:
    std::optional<ResultsEncoding> m_marked;
    std::optional<ResultsEncoding> m_found;
    int m_foundAt = 0;
};

namespace {

// The code page a byte-order mark at the device's position names, the mark skipped.
std::optional<ResultsEncoding> skipByteOrderMark(QIODevice &device)
{
    char start[3] = {};
    const qint64 n = device.peek(start, 3);
    const QByteArrayView seen(start, std::max<qint64>(0, n));
    if (seen.startsWith("\xEF\xBB\xBF")) {
        device.skip(3);
        return ResultsEncoding::Utf8;
    }
    if (seen.startsWith("\xFF\xFE")) {
        device.skip(2);
        return ResultsEncoding::Utf16LE;
    }
    if (seen.startsWith("\xFE\xFF")) {
        device.skip(2);
        return ResultsEncoding::Utf16BE;
    }
    return std::nullopt;
}

} // namespace

ResultsFileReader::ResultsFileReader(QIODevice &device)
{
    const std::optional<ResultsEncoding> marked = skipByteOrderMark(device);
    const ResultsEncoding transfer = marked.value_or(ResultsEncoding::Windows1252);
    m_codePage = std::make_unique<CodePage>(marked);
    if (!device.isSequential()) {
        // Once through the whole file first: a file that is no results file
        // is refused before any of its lines is used, and the code page is
        // known from the start.
        const qint64 origin = device.pos();
        Lines lines(device, transfer);
        while (nextLine(lines)) {
        }
        device.seek(origin);
        m_lineNumber = 0;
        m_ended = false;
    }
    m_lines = std::make_unique<Lines>(device, transfer);
}

ResultsFileReader::~ResultsFileReader() = default;

ResultsEncoding ResultsFileReader::encoding() const
{
    return m_codePage->encoding();
}

bool ResultsFileReader::atEnd()
{
    if (!m_refusal && !m_ended)
        m_ended = m_lines->atEnd();
    return m_refusal || m_ended;
}

std::optional<QByteArrayView> ResultsFileReader::nextLine(Lines &lines)
{
    if (m_refusal || m_ended)
        return std::nullopt;
    QByteArrayView line;
    const Lines::Next next = lines.next(line);
    if (next == Lines::Next::End) {
        m_ended = true;
        return std::nullopt;
    }
    ++m_lineNumber;
    const bool nul = line.contains('\0');
    if (next == Lines::Next::NoLineEnd || nul) {
        m_refusal = ReadRefusal{m_lineNumber, notTextMessage(m_lineNumber, nul)};
        return std::nullopt;
    }
    if (const std::optional<QString> misfit = m_codePage->misfit(line, m_lineNumber)) {
        m_refusal = ReadRefusal{m_lineNumber, *misfit};
        return std::nullopt;
    }
    return line;
}

QString ResultsFileReader::readLine()
{
    const std::optional<QByteArrayView> line = nextLine(*m_lines);
    if (!line)
        return {};
    return m_codePage->readsAsUtf8() ? QString::fromUtf8(*line) : decodeWindows1252(*line);
}

} // namespace vellacor
