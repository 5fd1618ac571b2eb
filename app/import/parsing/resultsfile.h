#pragma once
// Reading the exam results file line by line.

#include <QByteArray>
#include <QString>

class QIODevice;

namespace vellacor {

// The code page of a results file: Windows-1252 unless the file is plainly UTF-8.
enum class ResultsEncoding { Windows1252, Utf8 };
// "Windows-1252" or "UTF-8", as the import names it to the user.
QString encodingName(ResultsEncoding encoding);

// Lines of a results file. A line ends with CR LF or a bare LF; a CR
// anywhere else is dropped from the line. An end-of-file mark (code 26) at
// the start of a line ends the file. Reads as it goes and never holds more
// than maxLineBytes of one line, so memory does not grow with the file.
//
// The file is read as UTF-8 when it starts with the UTF-8 byte-order mark
// (which is not part of the first line), or when the whole file is valid
// UTF-8 and holds at least one multi-byte sequence; otherwise as
// Windows-1252. Text in Windows-1252 with accented letters is almost never
// valid UTF-8 (an accented capital followed by a plain letter is not), so a
// real Windows-1252 file keeps its code page. Telling them apart needs one
// pass over the file before the first line; a sequential device is read as
// Windows-1252 unless it starts with the mark.
class ResultsFileReader {
public:
    // Far beyond any valid line (the stored fields together take about 1,300
    // characters); a longer line is cut here and reported as too long.
    static constexpr qsizetype maxLineBytes = 16 * 1024;

    explicit ResultsFileReader(QIODevice &device);

    ResultsEncoding encoding() const { return m_encoding; }

    bool atEnd();
    // The next line without its end; empty once the file has ended. A line
    // longer than maxLineBytes gives only its first maxLineBytes bytes, and
    // the rest of it is skipped without being kept.
    QString readLine();
    // Whether the line readLine gave last was longer than maxLineBytes, and
    // its whole length in bytes.
    bool lastLineTooLong() const { return m_lastLineBytes > maxLineBytes; }
    qint64 lastLineBytes() const { return m_lastLineBytes; }

private:
    void detectEncoding();
    qint64 skipRestOfLine();

    QIODevice &m_device;
    ResultsEncoding m_encoding = ResultsEncoding::Windows1252;
    QByteArray m_line;
    qint64 m_lastLineBytes = 0;
    bool m_ended = false;
};

} // namespace vellacor
