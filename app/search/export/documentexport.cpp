// The document export: a WordprocessingML package (.docx) built in memory
// on libzip.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"

#include <zip.h>

namespace vellacor::exporting {

namespace {

// A4 portrait with 2.5 cm side margins; the table spans the text width in
// equal columns, as a word processor lays out a newly inserted table.
constexpr int pageWidth = 11906, pageHeight = 16838, sideMargin = 1417, topMargin = 1417;
constexpr int textWidth = pageWidth - 2 * sideMargin;

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += u"&quot;"; break;
        default:
            // Characters XML cannot carry would make the whole document unreadable.
            if (allowedInXml(c))
                out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

// One run; line breaks and tabs of the value become the document's own.
QString run(const QString &text, bool bold)
{
    QString out = QStringLiteral("<w:r>");
    if (bold)
        out += QStringLiteral("<w:rPr><w:b/></w:rPr>");
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalised.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("<w:br/>");
        const QStringList pieces = lines[i].split(u'\t');
        for (int j = 0; j < pieces.size(); ++j) {
            if (j > 0)
                out += QStringLiteral("<w:tab/>");
            if (!pieces[j].isEmpty())
                out += QStringLiteral("<w:t xml:space=\"preserve\">") + escaped(pieces[j]) + QStringLiteral("</w:t>");
        }
    }
    return out + QStringLiteral("</w:r>");
}

QString paragraph(const QString &text = {}, bool bold = false)
{
    return text.isEmpty() ? QStringLiteral("<w:p/>") : QStringLiteral("<w:p>") + run(text, bold) + QStringLiteral("</w:p>");
}

QString tableRow(const QStringList &cells, int cellWidth, bool bold)
{
    QString out = QStringLiteral("<w:tr>");
    for (const QString &cell : cells)
        out += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>").arg(cellWidth)
               + paragraph(cell, bold) + QStringLiteral("</w:tc>");
    return out + QStringLiteral("</w:tr>");
}

QString tableStart(int columnCount, int cellWidth)
{
    QString borders;
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>").arg(QLatin1String(side));
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:tblBorders>%2</w:tblBorders>"
                                 "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>")
                      .arg(cellWidth * columnCount)
                      .arg(borders);
    for (int i = 0; i < columnCount; ++i)
        out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(cellWidth);
    return out + QStringLiteral("</w:tblGrid>");
}

QByteArray documentXml(Dataset &source, const ExportColumns &columns, const QString &title)
{
    const int cellWidth = textWidth / int(std::max<qsizetype>(1, columns.size()));
    QString body = paragraph(title) + paragraph() + tableStart(int(columns.size()), cellWidth);

    body += tableRow(exportHeadings(columns), cellWidth, true);
    walkExportRows(source, [&](int) { body += tableRow(exportTexts(source, columns), cellWidth, false); });
    body += QStringLiteral("</w:tbl>") + paragraph()
            + QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/>"
                             "<w:pgMar w:top=\"%3\" w:right=\"%4\" w:bottom=\"%3\" w:left=\"%4\" w:header=\"708\" "
                             "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>")
                  .arg(pageWidth).arg(pageHeight).arg(topMargin).arg(sideMargin);

    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                             "<w:body>")
           + body.toUtf8() + QByteArrayLiteral("</w:body></w:document>");
}

const QByteArray contentTypes = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>");

const QByteArray packageRelationships = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>");

struct Part {
    const char *name;
    QByteArray bytes;
};

// A zip archive of the parts, built in a libzip memory buffer.
class Archive {
public:
    explicit Archive(const QString &fileName) : m_fileName(fileName)
    {
        zip_error_t error;
        zip_error_init(&error);
        m_buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (m_buffer) {
            zip_source_keep(m_buffer);  // the buffer outlives the archive that fills it
            m_zip = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &error);
        }
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (!m_zip)
            fail(reason);
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
        if (m_buffer)
            zip_source_free(m_buffer);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // `bytes` must stay unchanged until close().
    void add(const char *name, const QByteArray &bytes)
    {
        zip_source_t *source = zip_source_buffer(m_zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            fail(QString::fromUtf8(zip_strerror(m_zip)));
        if (zip_file_add(m_zip, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(QString::fromUtf8(zip_strerror(m_zip)));
        }
    }

    QByteArray close()
    {
        if (zip_close(m_zip) < 0)
            fail(QString::fromUtf8(zip_strerror(m_zip)));
        m_zip = nullptr;
        return bufferBytes();
    }

private:
    QByteArray bufferBytes()
    {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(m_buffer, &stat) < 0 || zip_source_open(m_buffer) < 0)
            fail(QString::fromUtf8(zip_error_strerror(zip_source_error(m_buffer))));
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_source_read(m_buffer, bytes.data(), stat.size);
        zip_source_close(m_buffer);
        if (read != zip_int64_t(stat.size))
            fail(QString::fromUtf8(zip_error_strerror(zip_source_error(m_buffer))));
        return bytes;
    }
    [[noreturn]] void fail(const QString &reason) const { throw ExportError(cannotWriteMessage(m_fileName, reason)); }

    QString m_fileName;
    zip_source_t *m_buffer = nullptr;
    zip_t *m_zip = nullptr;
};

} // namespace

void writeDocument(Dataset &source, const ExportColumns &columns, const QString &fileName, const QString &title)
{
    // The target is opened first, so an unwritable name fails before any work.
    const std::unique_ptr<QSaveFile> target = openTarget(fileName);
    const QList<Part> parts = {{"[Content_Types].xml", contentTypes},
                               {"_rels/.rels", packageRelationships},
                               {"word/document.xml", documentXml(source, columns, title)}};
    Archive archive(fileName);
    for (const Part &part : parts)
        archive.add(part.name, part.bytes);
    writeTarget(*target, archive.close());
    commitTarget(*target);
}

} // namespace vellacor::exporting
