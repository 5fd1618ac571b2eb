#pragma once
// Reading the exam results file line by line.

#include <QString>

class QIODevice;

namespace vellacor {

// Lines of a Windows-1252 text file. A line ends with CR LF or a bare LF; a
// CR anywhere else is dropped from the line. An end-of-file mark (code 26)
// at the start of a line ends the file. Reads as it goes, so memory does not
// grow with the file.
class ResultsFileReader {
public:
    explicit ResultsFileReader(QIODevice &device) : m_device(device) {}

    bool atEnd();
    // The next line without its end; empty once the file has ended.
    QString readLine();

private:
    QIODevice &m_device;
    bool m_ended = false;
};

} // namespace vellacor
