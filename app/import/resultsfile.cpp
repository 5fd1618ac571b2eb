/*
 * Pulls one raw line at a time from the device, strips its ending, then decodes what remains.
 */
#include "resultsfile.h"

#include "windows1252.h"

#include <QIODevice>

namespace vellacor {

namespace {
constexpr char endOfFileMark = 26;
}

bool ResultsFileReader::atEnd()
{
    if (!m_ended) {
        char next = 0;
        // Peeking consumes nothing, so a first byte other than the mark is still there for
        // readLine.
        m_ended = m_device.atEnd() || (m_device.peek(&next, 1) == 1 && next == endOfFileMark);
    }
    return m_ended;
}

QString ResultsFileReader::readLine()
{
    if (atEnd())
        return {};
    QByteArray bytes = m_device.readLine();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    bytes.replace("\r", "");  // the CR of CR LF, and any lone CR
    return decodeWindows1252(bytes);
}

} // namespace vellacor
