// The document export: a WordprocessingML package (.docx) on libzip. The
// table is streamed into its zip entry: libzip pulls the document part from
// a function that writes the next rows on demand, so memory stays flat
// whatever the number of rows.

#include "documentxml.h"
#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"

#include <QFile>

#include <zip.h>

#include <exception>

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

// The document part, produced a piece at a time: the start (title and table
// heading), the rows, then the end.
class DocumentStream {
public:
    DocumentStream(Dataset &source, const ExportColumns &columns, const QString &title)
        : m_source(source), m_columns(columns), m_layout(documentLayout(int(columns.size()))),
          m_cellStart(tableCellStart(m_layout))
    {
        m_pending = documentStart(m_layout, title, exportHeadings(columns));
    }

    // The part's length in bytes, found by writing every row to a scratch
    // buffer. An entry of known size is written without the zip64 extension,
    // which the common word processors refuse in small files.
    qint64 size() const
    {
        qint64 total = m_pending.size() + documentEnd(m_layout).size();
        QByteArray scratch;
        for (int row = 0; row < m_source.rowCount(); ++row) {
            scratch.resize(0);
            appendRow(scratch, row);
            total += scratch.size();
        }
        return total;
    }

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
        return copied;
    }

private:
    bool refill()
    {
        m_pending.resize(0);
        m_offset = 0;
        if (m_finished)
            return false;
        constexpr qsizetype piece = 256 * 1024;
        const int rows = m_source.rowCount();
        while (m_row < rows && m_pending.size() < piece) {
            m_source.setCurrentRow(m_row);
            appendRow(m_pending, m_row++);
        }
        if (m_row == rows) {
            m_pending += documentEnd(m_layout);
            m_finished = true;
        }
        return true;
    }

    // The one text of a cell, for the size and the stream alike: a cell
    // written otherwise than measured would break the declared size.
    QString cellText(int row, int field) const
    {
        return text::fromValue(m_source.valueAt(row, field), m_source.field(field).type);
    }

    void appendRow(QByteArray &out, int row) const
    {
        appendTableRowStart(out, false);
        for (const ExportColumn &column : m_columns)
            appendTableCell(out, m_cellStart, cellText(row, column.fieldIndex), false);
        appendTableRowEnd(out);
    }

    Dataset &m_source;
    const ExportColumns &m_columns;
    const DocumentLayout m_layout;
    const QByteArray m_cellStart;
    QByteArray m_pending;
    qsizetype m_offset = 0;
    int m_row = 0;
    bool m_finished = false;
};

// libzip's side of the streamed part. A failure of the dataset is kept and
// thrown again once libzip has given up, never through libzip's own frames.
struct StreamedPart {
    DocumentStream *stream;
    qint64 size;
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
        auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &part->error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->size = zip_uint64_t(part->size);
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

// A zip archive written by libzip to the target's temporary file.
class Archive {
public:
    explicit Archive(TargetFile &target) : m_target(target)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(target.temporaryName()).constData(), ZIP_TRUNCATE, &code);
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString reason = zipReason(&error);
            zip_error_fini(&error);
            m_target.fail(reason);
        }
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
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

    void close()
    {
        if (zip_close(m_zip) < 0)
            failWithZipError();
        m_zip = nullptr;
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
    zip_t *m_zip = nullptr;
};

} // namespace

void writeDocument(Dataset &source, const ExportColumns &columns, const QString &fileName, const QString &title)
{
    // The target is opened first, so an unwritable name fails before any work.
    TargetFile target(fileName);
    target.releaseForWriter();
    const QByteArray styles = documentStyles(documentLayout(int(columns.size())));
    DocumentStream stream(source, columns, title);
    StreamedPart part{&stream, stream.size(), nullptr, {}};
    zip_error_init(&part.error);
    try {
        Archive archive(target);
        archive.add("[Content_Types].xml", contentTypes);
        archive.add("_rels/.rels", packageRelationships);
        archive.add("word/_rels/document.xml.rels", documentRelationships);
        archive.add("word/styles.xml", styles);
        archive.add("word/document.xml", streamPart, &part);
        archive.close();
    } catch (const ExportError &) {
        zip_error_fini(&part.error);
        if (part.failure)
            std::rethrow_exception(part.failure);
        throw;
    }
    zip_error_fini(&part.error);
    target.commit();
}

} // namespace vellacor::exporting
