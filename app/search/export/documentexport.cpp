// The document export: a WordprocessingML package (.docx) on libzip. The
// table is streamed into its zip entry as the rows are read: libzip pulls
// the document part, a piece at a time, on a thread of its own that
// compresses and writes while the caller's thread reads the next rows, so
// memory stays flat whatever the number of rows.

#include "documentxml.h"
#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"


#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QScopeGuard>
#include <QThread>
#include <QWaitCondition>

#include <zip.h>

#include <cerrno>
#include <exception>
#include <vector>

namespace vellacor::exporting {

namespace {

const QByteArray contentTypes = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>");

const QByteArray packageRelationships = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>");

const QByteArray documentRelationships = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>");

// The document part's pieces on their way from the rows to the archive:
// made on the caller's thread, which reads the rows, and taken by libzip on
// the thread that compresses and writes the archive, so that the two
// overlap. At most a few pieces wait, so memory stays flat.
class PieceQueue {
public:
    // False once the archive's side has given up: no more is wanted.
    bool put(QByteArray piece)
    {
        QMutexLocker lock(&m_lock);
        while (m_pieces.size() >= capacity && !m_closed)
            m_changed.wait(&m_lock);
        if (m_closed)
            return false;
        m_pieces.append(std::move(piece));  // enqueue() would copy
        m_changed.wakeAll();
        return true;
    }
    // No more pieces: the part is `whole`, or its rows failed.
    void end(bool whole)
    {
        QMutexLocker lock(&m_lock);
        m_ended = true;
        m_whole = whole;
        m_changed.wakeAll();
    }
    // The archive's side: the next piece; false at the end, with `whole`
    // telling a complete part from one whose rows failed.
    bool take(QByteArray *piece, bool *whole)
    {
        QMutexLocker lock(&m_lock);
        while (m_pieces.isEmpty() && !m_ended)
            m_changed.wait(&m_lock);
        if (m_pieces.isEmpty()) {
            *whole = m_whole;
            return false;
        }
        *piece = m_pieces.dequeue();
        m_changed.wakeAll();
        return true;
    }
    // The archive's side has given up (or is done).
    void close()
    {
        QMutexLocker lock(&m_lock);
        m_closed = true;
        m_pieces.clear();
        m_changed.wakeAll();
    }

private:
    static constexpr qsizetype capacity = 4;

    QMutex m_lock;
    QWaitCondition m_changed;
    QQueue<QByteArray> m_pieces;
    bool m_ended = false, m_whole = false, m_closed = false;
};

// The document part made from the rows: the start (title and table
// heading), the rows as they are read, then the end.
class DocumentStream {
public:
    DocumentStream(ExportRows &rows, const ExportColumns &columns, const QString &title, const QString &fileName,
                   const ExportProgress &progress)
        : m_rows(rows), m_columns(columns), m_layout(documentLayout(int(columns.size()))),
          m_cellStart(tableCellStart(m_layout)), m_title(title), m_fileName(fileName), m_progress(progress),
          m_cells(size_t(columns.size()))
    {
    }

    qint64 rowsWritten() const { return m_written; }

    // Makes the part, piece by piece, into `queue`, reading every row; stops
    // early when the archive's side gives up. Throws what the rows, a stop
    // or a part too long throw.
    void produce(PieceQueue &queue)
    {
        QByteArray pending = documentStart(m_layout, m_title, exportHeadings(m_columns));
        for (bool last = false; !last;) {
            pending.reserve(piece * 2);
            while (pending.size() < piece) {
                if (!m_rows.next()) {
                    pending += documentEnd(m_layout);
                    last = true;
                    break;
                }
                throwIfStopped(m_fileName);
                for (qsizetype c = 0; c < m_columns.size(); ++c)
                    m_cells[size_t(c)] = m_rows.utf8(m_columns[c].fieldIndex);
                appendTableRow(pending, m_cellStart, m_cells);
                m_progress.position(++m_written);
            }
            m_length += pending.size();
            if (m_length > documentPartLimit)
                throw ExportError(cannotWriteMessage(
                    m_fileName, QStringLiteral("o documento passaria de 4 GB; exporte menos linhas ou colunas.")));
            if (!queue.put(std::exchange(pending, QByteArray())))
                return;
        }
        queue.end(true);
    }

private:
    static constexpr qsizetype piece = 256 * 1024;  // of the part, made at a time

    ExportRows &m_rows;
    const ExportColumns &m_columns;
    const DocumentLayout m_layout;
    const QByteArray m_cellStart;
    const QString m_title;
    const QString m_fileName;
    const ExportProgress &m_progress;
    std::vector<QByteArrayView> m_cells;  // the row's, in the columns' order
    qint64 m_length = 0;  // of the part so far
    qint64 m_written = 0;
};

// libzip's side of the streamed part, on the archive's thread.
struct StreamedPart {
    PieceQueue *queue;
    QByteArray current;
    qsizetype offset = 0;
    zip_error_t error;

    // Copies up to `size` bytes of the part; 0 at its end, -1 when its rows failed.
    zip_int64_t read(char *out, qsizetype size)
    {
        qsizetype copied = 0;
        while (copied < size) {
            if (offset == current.size()) {
                bool whole = false;
                offset = 0;
                current.clear();
                if (!queue->take(&current, &whole)) {
                    if (whole)
                        break;
                    zip_error_set(&error, ZIP_ER_INTERNAL, 0);  // the caller throws what failed
                    return -1;
                }
            }
            const qsizetype n = std::min(size - copied, current.size() - offset);
            memcpy(out + copied, current.constData() + offset, size_t(n));
            offset += n;
            copied += n;
        }
        return copied;
    }
};

zip_int64_t streamPart(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *part = static_cast<StreamedPart *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ:
        return part->read(static_cast<char *>(data), qsizetype(length));
    case ZIP_SOURCE_STAT: {
        // The length is not known before the rows are read; what libzip
        // needs of it is that the part stays within the limit of a part
        // written without zip64 (the rows' side holds it to that), and the
        // header gets the true length once the part is written.
        auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &part->error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = zip_uint64_t(documentPartLimit);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The reason of a libzip failure: the system's own text when the system
// refused (a write, the temporary file, the rename).
QString zipReason(zip_error_t *error)
{
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return systemReason(zip_error_code_system(error));
    return QString::fromUtf8(zip_error_strerror(error));
}

// libzip's side of the archive itself: written straight into the target's
// temporary file, with its checked writes, rather than into a temporary
// file of libzip's own that an interrupted export would leave behind. No
// archive is there to read: a new one is made.
struct ArchiveOutput {
    TargetFile *target;
    std::exception_ptr failure;
    zip_error_t error;
};

zip_int64_t writeArchive(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *out = static_cast<ArchiveOutput *>(state);
    try {
        switch (command) {
        case ZIP_SOURCE_STAT:
            zip_error_set(&out->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_COMMIT_WRITE:  // the target's commit() follows
        case ZIP_SOURCE_ROLLBACK_WRITE:  // the target's temporary file is dropped with it
        case ZIP_SOURCE_REMOVE:
            return 0;
        case ZIP_SOURCE_WRITE:
            out->target->write(static_cast<const char *>(data), qsizetype(length));
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(zip_uint64_t(out->target->position()),
                                                                  zip_uint64_t(out->target->size()), data, length,
                                                                  &out->error);
            if (to < 0)
                return -1;
            out->target->seek(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return out->target->position();
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&out->error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&out->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (...) {
        out->failure = std::current_exception();
        zip_error_set(&out->error, ZIP_ER_WRITE, 0);
        return -1;
    }
}

// A zip archive written by libzip into the target's temporary file. A
// failure of the target's writes is kept and thrown again once libzip has
// given up, never through libzip's own frames.
class Archive {
public:
    explicit Archive(TargetFile &target) : m_target(target), m_output{&target, nullptr, {}}
    {
        zip_error_init(&m_output.error);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_function_create(writeArchive, &m_output, &error);
        m_zip = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
        if (!m_zip) {
            if (source)
                zip_source_free(source);
            const QString reason = zipReason(&error);
            zip_error_fini(&error);
            m_target.fail(reason);
        }
        zip_error_fini(&error);
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
        zip_error_fini(&m_output.error);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // `bytes` must stay unchanged until close().
    void add(const char *name, const QByteArray &bytes)
    {
        add(name, zip_source_buffer(m_zip, bytes.constData(), zip_uint64_t(bytes.size()), 0));
    }
    void add(const char *name, zip_source_callback callback, void *state)
    {
        add(name, zip_source_function(m_zip, callback, state));
    }

    // Writes the archive, on whichever thread, once nothing else uses it.
    void close()
    {
        if (zip_close(m_zip) == 0) {
            m_zip = nullptr;
            return;
        }
        if (m_output.failure)
            std::rethrow_exception(m_output.failure);
        failWithZipError();
    }

private:
    void add(const char *name, zip_source_t *source)
    {
        if (!source)
            failWithZipError();
        const zip_int64_t index = zip_file_add(m_zip, name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            failWithZipError();
        }
        if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, documentCompressionLevel) < 0)
            failWithZipError();
    }
    [[noreturn]] void failWithZipError() { m_target.fail(zipReason(zip_get_error(m_zip))); }

    TargetFile &m_target;
    ArchiveOutput m_output;
    zip_t *m_zip = nullptr;
};

} // namespace

qint64 writeDocument(ExportRows &rows, const ExportColumns &columns, const QString &fileName, const QString &title,
                     const ExportProgress &progress)
{
    TargetFile target(fileName, databaseFilesOf(rows.connectionName()));
    const QByteArray styles = documentStyles(documentLayout(int(columns.size())));
    DocumentStream stream(rows, columns, title, fileName, progress);
    PieceQueue queue;
    StreamedPart part{&queue, {}, 0, {}};
    zip_error_init(&part.error);
    const auto finishPart = qScopeGuard([&part] { zip_error_fini(&part.error); });
    Archive archive(target);
    archive.add("[Content_Types].xml", contentTypes);
    archive.add("_rels/.rels", packageRelationships);
    archive.add("word/_rels/document.xml.rels", documentRelationships);
    archive.add("word/styles.xml", styles);
    archive.add("word/document.xml", streamPart, &part);

    // The rows are read here (the connection's thread, and the progress's)
    // while the archive is compressed and written on a thread of its own.
    std::exception_ptr writeFailure, readFailure;
    const std::unique_ptr<QThread> writer(QThread::create([&] {
        try {
            archive.close();
        } catch (...) {
            writeFailure = std::current_exception();
        }
        queue.close();
    }));
    writer->start();
    try {
        stream.produce(queue);
    } catch (...) {
        readFailure = std::current_exception();
        queue.end(false);
    }
    writer->wait();
    for (const std::exception_ptr &failure : {readFailure, writeFailure})
        if (failure)
            std::rethrow_exception(failure);
    target.commit();
    return stream.rowsWritten();
}

} // namespace vellacor::exporting
