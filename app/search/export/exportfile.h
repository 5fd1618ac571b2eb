#pragma once
// Writing an export's target file: a temporary file in the target's folder
// that replaces the target only when it is complete, so a failed or
// interrupted export leaves the file already under that name as it was.
// Every write, the flush to disk and the final rename are checked, and a
// failure is named for the user with the system's own reason ("File too
// large", "No space left on device"). A target that must not be replaced
// (the database being read, a folder, a file its user may not write) is
// refused before anything is written, the same way for every format.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QFile>

#include <algorithm>

namespace vellacor::exporting {

// "Não foi possível gravar o arquivo <name>." and the reason after "Erro:".
QString cannotWriteMessage(const QString &fileName, const QString &reason);

// The system's text for an error number (errno).
QString systemReason(int error);

// A file that an output may never replace, and what it is ("o banco de
// dados", "o arquivo de resultados").
struct KeptFile {
    QString path;
    QString role;
};
using KeptFiles = QList<KeptFile>;

// An SQLite database's files: the database and the journals the engine
// keeps beside it (-wal, -shm, -journal).
KeptFiles sqliteFiles(const QString &databaseFile);
// The files of the database behind a connection (none for a server's).
KeptFiles databaseFilesOf(const QString &connectionName);

// Why `fileName` may not be written as an output, empty when it may: it is
// one of `kept` (by its name, a link or another path to the same file), a
// folder, or an existing file its user may not write.
QString outputRefusal(const QString &fileName, const KeptFiles &kept);

// Stopping by a signal. After stopExportsOnSignals(), Ctrl-C (SIGINT),
// SIGTERM or SIGHUP stops a running export at its next row: it throws
// ExportInterrupted and removes its temporary file. A second signal while
// the export is still busy (a read that does not answer) removes the
// temporary files at once and ends the process.
void stopExportsOnSignals();
// Throws ExportInterrupted, naming `fileName`, when a signal asked to stop.
void throwIfStopped(const QString &fileName);
// Ends the process as the stop signal would have ended it, after the
// caller has said what happened.
[[noreturn]] void endByStopSignal();

class TargetFile {
public:
    // Creates the temporary file beside `fileName`, after checking that the
    // target may be written (outputRefusal with `kept`); throws ExportError.
    explicit TargetFile(const QString &fileName, const KeptFiles &kept = {});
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
    // The write position, and a move of it (an archive going back to fill in
    // a header); past the end the file grows with zeros.
    qint64 position() const { return m_position + m_buffer.size(); }
    qint64 size() const { return std::max(m_size, position()); }
    void seek(qint64 position);

    // Closes the file for a library that writes the temporary file itself by
    // its name; commit() then takes what it wrote.
    void releaseForWriter();

    // Flushes and syncs the file, then gives it the target's name; throws
    // ExportError (ExportInterrupted when a signal asked to stop).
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
    qint64 m_position = 0;  // of the file, where the buffer starts
    qint64 m_size = 0;      // of the file, without the buffer
    qint64 m_writebackFrom = 0;  // where the system was last asked to start writing
    int m_slot = -1;        // in the list of temporary files a second signal removes
};

} // namespace vellacor::exporting
