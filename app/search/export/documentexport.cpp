// The document export: a WordprocessingML package (.docx) on libzip. The
// table is streamed into its zip entry: libzip pulls the document part from
// a function that writes the next rows on demand, so memory stays flat
// whatever the number of rows.

#include "documentxml.h"
#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"


#include <QFile>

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

// The document part, produced a piece at a time as libzip asks for it: the
// start (title and table heading), the rows as they are read, then the end.
class DocumentStream {
public:
    DocumentStream(ExportRows &rows, const ExportColumns &columns, const QString &title, const QString &fileName,
                   const ExportProgress &progress)
        : m_rows(rows), m_columns(columns), m_layout(documentLayout(int(columns.size()))),
          m_cellStart(tableCellStart(m_layout)), m_fileName(fileName), m_progress(progress),
          m_cells(size_t(columns.size()))
    {
        m_pending = documentStart(m_layout, title, exportHeadings(columns));
        m_pending.reserve(piece * 2);
    }

    qint64 rowsWritten() const { return m_written; }

    // Copies up to `size` bytes of the part; 0 at its end.
    qsizetype read(char *out, qsizetype size)
    {
        qsizetype copied = 0;
        while (copied < size) {
            if (m_offset == m_pending.size() && !refill())
                break;
            const qsizetype n = std::min(size - copied, m_pending.size() - m_offset);
            memcpy(out + copied, m_pending.constData() + m_offset, size_t(n));
            m_offset += n;
            copied += n;
        }
        m_length += copied;
        if (m_length > documentPartLimit)
            throw ExportError(cannotWriteMessage(
                m_fileName, QStringLiteral("o documento passaria de 4 GB; exporte menos linhas ou colunas.")));
        return copied;
    }

private:
    bool refill()
    {
        m_pending.resize(0);
        m_offset = 0;
        if (m_finished)
            return false;
        while (m_pending.size() < piece) {
            if (!m_rows.next()) {
                m_pending += documentEnd(m_layout);
                m_finished = true;
                break;
            }
            throwIfStopped(m_fileName);
            for (qsizetype c = 0; c < m_columns.size(); ++c)
                m_cells[size_t(c)] = m_rows.utf8(m_columns[c].fieldIndex);
            appendTableRow(m_pending, m_cellStart, m_cells);
            m_progress.position(++m_written);
        }
        return true;
    }

    static constexpr qsizetype piece = 256 * 1024;  // of the part, made at a time

    ExportRows &m_rows;
    const ExportColumns &m_columns;
    const DocumentLayout m_layout;
    const QByteArray m_cellStart;
    const QString m_fileName;
    const ExportProgress &m_progress;
    std::vector<QByteArrayView> m_cells;  // the row's, in the columns' order
    QByteArray m_pending;
    qsizetype m_offset = 0;
    qint64 m_length = 0;  // of the part so far
    qint64 m_written = 0;
    bool m_finished = false;
};

// libzip's side of the streamed part. A failure of the dataset is kept and
// thrown again once libzip has given up, never through libzip's own frames.
struct StreamedPart {
    DocumentStream *stream;
    std::exception_ptr failure;
    zip_error_t error;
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
        try {
            return part->stream->read(static_cast<char *>(data), qsizetype(length));
        } catch (...) {
            part->failure = std::current_exception();
            zip_error_set(&part->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    case ZIP_SOURCE_STAT: {
        // The length is not known before the rows are read; what libzip
        // needs of it is that the part stays within the limit of a part
        // written without zip64 (read() holds it to that), and the header
        // gets the true length once the part is written.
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
// failure of a source (the target's writes, the dataset) is kept and thrown
// again once libzip has given up, never through libzip's own frames.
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

    // Writes the archive; `partFailure` is what a part's source kept.
    void close(const std::exception_ptr &partFailure)
    {
        if (zip_close(m_zip) == 0) {
            m_zip = nullptr;
            return;
        }
        for (const std::exception_ptr &failure : {partFailure, m_output.failure})
            if (failure)
                std::rethrow_exception(failure);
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
    StreamedPart part{&stream, nullptr, {}};
    zip_error_init(&part.error);
    try {
        Archive archive(target);
        archive.add("[Content_Types].xml", contentTypes);
        archive.add("_rels/.rels", packageRelationships);
        archive.add("word/_rels/document.xml.rels", documentRelationships);
        archive.add("word/styles.xml", styles);
        archive.add("word/document.xml", streamPart, &part);
        archive.close(part.failure);
    } catch (...) {
        zip_error_fini(&part.error);
        throw;
    }
    zip_error_fini(&part.error);
    target.commit();
    return stream.rowsWritten();
}

} // namespace vellacor::exporting
