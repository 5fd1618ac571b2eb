#pragma once
// Reading the exam results file line by line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace vellacor {

// The code page of a results file.
enum class ResultsEncoding { Windows1252, Utf8, Utf16LE, Utf16BE };
// "Windows-1252", "UTF-8", "UTF-16LE" or "UTF-16BE", as the import names it to the user.
QString encodingName(ResultsEncoding encoding);

// Why a file is not read as a results file: it is not text, or it is not in
// one code page. `line` (from 1, as the import counts them) is where it shows.
struct ReadRefusal {
    int line = 0;
    QString message;
};

// Lines of a results file. A line ends with CR LF or a bare LF; a CR
// anywhere else is dropped from the line. An end-of-file mark (code 26) at
// the start of a line ends the file. Reads as it goes, so memory does not
// grow with the file.
//
// The code page: a file that starts with a byte-order mark is in the one it
// names (UTF-8, UTF-16LE or UTF-16BE; the mark is not part of the first
// line). Otherwise the first line that is not plain ASCII decides: UTF-8
// when it is valid UTF-8, Windows-1252 when it is not (text in Windows-1252
// with accented letters is almost never valid UTF-8: an accented capital
// followed by a plain letter is not). Every other line must read in the same
// code page.
//
// A file is refused, naming the first line that shows it, when it is not
// text (a NUL character, or no line end within maxLineBytes) or not in one
// code page. A device that can seek is read through once before its first
// line is given, so such a file is refused before anything of it is used; a
// sequential one is refused at the line where it shows (and refusal() says so).
class ResultsFileReader {
public:
    // Far beyond any valid line (the stored fields together take about 1,300
    // characters): a longer one means the input is not a results file.
    static constexpr qsizetype maxLineBytes = 16 * 1024;

    explicit ResultsFileReader(QIODevice &device);
    ~ResultsFileReader();
    ResultsFileReader(const ResultsFileReader &) = delete;
    ResultsFileReader &operator=(const ResultsFileReader &) = delete;

    // The code page the lines are read in: once the first line that is not
    // plain ASCII was met (on a device that can seek, from the start).
    ResultsEncoding encoding() const;
    // Set once the input showed it is not a results file; no line is given after it.
    const std::optional<ReadRefusal> &refusal() const { return m_refusal; }

    // True at the end of the file, at an end-of-file mark and once refused.
    bool atEnd();
    // The next line without its end; empty once the file has ended or was refused.
    QString readLine();

private:
    class Lines;     // splits the device into lines
    class CodePage;  // tells whether each line reads in the file's code page

    // The next line's bytes, checked; nothing at the end or once refused.
    std::optional<QByteArrayView> nextLine(Lines &lines);

    std::unique_ptr<Lines> m_lines;
    std::unique_ptr<CodePage> m_codePage;
    std::optional<ReadRefusal> m_refusal;
    int m_lineNumber = 0;
    bool m_ended = false;
};

} // namespace vellacor
