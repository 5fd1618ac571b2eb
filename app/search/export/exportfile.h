#pragma once
// Writing an export's target file: a temporary file in the target's folder
// that replaces the target only when it is complete, so a failed export
// leaves the file already under that name as it was. Every write, the flush
// to disk and the final rename are checked, and a failure is named for the
// user with the system's own reason ("File too large", "No space left on
// device").

#include <QByteArray>
#include <QString>
#include <QFile>

namespace vellacor::exporting {

// "Não foi possível gravar o arquivo <name>." and the reason after "Erro:".
QString cannotWriteMessage(const QString &fileName, const QString &reason);

// The system's text for an error number (errno).
QString systemReason(int error);

class TargetFile {
public:
    // Creates the temporary file beside `fileName`; throws ExportError.
    explicit TargetFile(const QString &fileName);
    // Removes the temporary file unless it was committed.
    ~TargetFile();
    TargetFile(const TargetFile &) = delete;
    TargetFile &operator=(const TargetFile &) = delete;

    QString fileName() const { return m_fileName; }
    // The temporary file's name, for a library that writes a file by name
    // (after releaseForWriter()).
    QString temporaryName() const { return m_temporaryName; }

    // Buffered writes; a failure throws ExportError.
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

    // Closes the file for a library that writes the temporary file itself by
    // its name; commit() then takes what it wrote.
    void releaseForWriter();

    // Flushes and syncs the file, then gives it the target's name; throws
    // ExportError.
    void commit();

    // Throws ExportError with the target's name and `reason`.
    [[noreturn]] void fail(const QString &reason) const;

private:
    void writeAll(const char *data, qsizetype size);
    void flushBuffer();
    void closeFile();

    QString m_fileName;
    QString m_temporaryName;
    QFile m_file;  // the temporary file
    bool m_committed = false;
    QByteArray m_buffer;
};

} // namespace vellacor::exporting
