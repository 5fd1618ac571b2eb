// The bare references of bench_export, each a whole process from the
// database to the file, as vellacor-cli's export is:
//
//   bench_export_reference xlsx DATABASE SQL OUTPUT
//       a bare libxlsxwriter program in constant-memory mode: the statement
//       read with SQLite's own C interface, the same cells, formats and
//       column widths as the export writes
//   bench_export_reference docx DATABASE SQL OUTPUT TITLE SAMPLE [measured]
//       a bare streamed writer of the same document.xml through a libzip
//       callback source at the same compression level, in one pass over the
//       rows; the package's other parts are copied from SAMPLE (a document
//       the export wrote). With "measured", the part's length is found first
//       by a pass over the rows of a query of its own, as the export did
//       until it streamed (a part of known length needs no zip64 extension).

#include "documentxml.h"
#include "exportwriters.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one read-only connection and one prepared statement for its lifetime. A failed open or
// prepare ends the process, so a constructed object can be stepped. Column names and the count are
// available at once, values only after next() has returned true.
struct Rows {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;

    Rows(const char *database, const char *sql)
    {
        if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~Rows()
    {
        // The statement goes first: sqlite3_close refuses to close a connection that still has an
        // unfinalized statement.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    bool next() { return sqlite3_step(statement) == SQLITE_ROW; }
    int columns() const { return sqlite3_column_count(statement); }
    const char *name(int c) const { return sqlite3_column_name(statement, c); }
    int type(int c) const { return sqlite3_column_type(statement, c); }
    // The pointer belongs to SQLite and holds until the next step or finalize. It is null for SQL
    // NULL, so callers look at type() first.
    const char *text(int c) const { return reinterpret_cast<const char *>(sqlite3_column_text(statement, c)); }
};

bool isDateColumn(const char *name)
{
    // SQLite has no date type and returns these columns as text, so they are told apart by their
    // exact column name.
    return !std::strcmp(name, "DATA_REG") || !std::strcmp(name, "DT_NASC");
}

// "yyyy-mm-dd 00:00:00" as the desks show it, "dd/mm/yyyy".
std::string shownDate(const char *stored)
{
    // Needs at least ten characters. "1995-07-14 00:00:00" gives "14" from offset 8, "07" from 5
    // and "1995" from 0, so "14/07/1995".
    return std::string(stored + 8, 2) + '/' + std::string(stored + 5, 2) + '/' + std::string(stored, 4);
}

// A number as the desks show it: the shortest form, a decimal comma.
std::string shownNumber(double value)
{
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the returned end. 400.5
    // becomes "400,5" and 600.0 becomes "600", without a decimal part.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    std::string out(text, end);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

double columnWidth(const std::string &text, bool heading)
{
    return vellacor::exporting::workbookColumnWidth(QByteArrayView(text.data(), qsizetype(text.size())), heading);
}

// Writes the headings to row 0 and then each result row as it is stepped, holding only the widest
// width per column. Constant-memory mode flushes a row once a later one begins, so cells must be
// written in ascending row order.
int workbook(const char *database, const char *sql, const char *output)
{
    Rows rows(database, sql);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(output, &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Todas as unidades todos os anos");
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    const int columns = rows.columns();
    std::vector<double> widths(size_t(columns), 0.0);
    // Keeps the largest width seen per column, starting from 0; the heading counts as well as the
    // values.
    const auto fit = [&](int c, double width) { widths[size_t(c)] = std::max(widths[size_t(c)], width); };
    for (int c = 0; c < columns; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), rows.name(c), bold);
        fit(c, columnWidth(rows.name(c), true));
    }
    for (lxw_row_t r = 1; rows.next(); ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (rows.type(c)) {
            // A NULL leaves the cell unwritten and does not affect the column's width.
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                // Integers and floats share this path because a worksheet stores both as doubles.
                // The width is measured on the shown text with its decimal comma, not on the
                // stored number.
                const double value = sqlite3_column_double(rows.statement, c);
                worksheet_write_number(sheet, r, lxw_col_t(c), value, nullptr);
                fit(c, columnWidth(shownNumber(value), false));
                break;
            }
            default: {
                const char *text = rows.text(c);
                if (isDateColumn(rows.name(c))) {
                    lxw_datetime when{};
                    // Only the date is read; the zeroed struct leaves the time at midnight. The
                    // cell holds a real date, shown through the date format, so its width comes
                    // from the formatted text.
                    std::sscanf(text, "%4d-%2d-%2d", &when.year, &when.month, &when.day);
                    worksheet_write_datetime(sheet, r, lxw_col_t(c), &when, date);
                    fit(c, columnWidth(shownDate(text), false));
                } else {
                    worksheet_write_string(sheet, r, lxw_col_t(c), text, nullptr);
                    fit(c, columnWidth(text, false));
                }
            }
            }
        }
    }
    // The widths are final only after the last row. They can still be set here because the library
    // assembles the sheet's column section on closing.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

// The document's part produced on demand for libzip, the rows read as it asks.
struct StreamedDocument {
    // Borrowed, not owned: the query must outlive the reading. measuredLength points its copy at
    // another query.
    Rows *rows;
    vellacor::exporting::DocumentLayout layout;
    QByteArray title;
    // pending holds the current piece of XML, of which the bytes before offset have been handed
    // out. cellStart is the opening markup of each cell, to be set before the first row is
    // appended.
    std::string pending, cellStart;
    size_t offset = 0;
    bool started = false, finished = false;
    zip_uint64_t length = vellacor::exporting::documentPartLimit;  // as declared to libzip

    void appendCell(const std::string &text)
    {
        pending += cellStart;
        // A table cell must contain at least one paragraph, so an empty or NULL value gets an
        // empty one.
        if (text.empty()) {
            pending += "<w:p/></w:tc>";
            return;
        }
        // Without xml:space="preserve" a reader may drop blanks at the ends, such as the one in
        // "FEMININO ".
        pending += "<w:p><w:r><w:t xml:space=\"preserve\">";
        for (const char c : text) {
            switch (c) {
            case '&': pending += "&amp;"; break;
            case '<': pending += "&lt;"; break;
            case '>': pending += "&gt;"; break;
            case '"': pending += "&quot;"; break;
            default: pending += c;
            }
        }
        pending += "</w:t></w:r></w:p></w:tc>";
    }

    void appendRow()
    {
        pending += "<w:tr>";
        for (int c = 0; c < rows->columns(); ++c) {
            std::string text;
            switch (rows->type(c)) {
            case SQLITE_NULL: break;
            // Read as a 64-bit integer rather than a double, so large values keep every digit.
            case SQLITE_INTEGER: text = std::to_string(sqlite3_column_int64(rows->statement, c)); break;
            case SQLITE_FLOAT: text = shownNumber(sqlite3_column_double(rows->statement, c)); break;
            default: text = isDateColumn(rows->name(c)) ? shownDate(rows->text(c)) : rows->text(c);
            }
            appendCell(text);
        }
        pending += "</w:tr>";
    }

    // Replaces the buffer with the next piece: first the document's start alone, then batches of
    // rows, the last one closed by the document's end. Call it only when the buffer is used up,
    // and not after finished is set, as stepping an ended statement can run it again.
    void refill()
    {
        pending.clear();
        offset = 0;
        if (!started) {
            started = true;
            QStringList headings;
            for (int c = 0; c < rows->columns(); ++c)
                headings << QString::fromUtf8(rows->name(c));
            pending = vellacor::exporting::documentStart(layout, QString::fromUtf8(title), headings).toStdString();
            return;
        }
        // The size is checked between rows, so a piece may pass 256 KiB by part of one row, but a
        // row is never split between pieces.
        while (pending.size() < 256 * 1024) {
            if (!rows->next()) {
                pending += vellacor::exporting::documentEnd(layout).toStdString();
                finished = true;
                return;
            }
            appendRow();
        }
    }
};

// Answers libzip's requests for the part. Opening does not rewind and seeking is not offered, so
// the rows can be read through once. Freeing does nothing because the state belongs to document().
zip_int64_t documentPart(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *doc = static_cast<StreamedDocument *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t copied = 0;
        // One request may span several pieces. With 10 bytes asked for and 4 left, it copies 4,
        // refills and copies 6 more. A count of 0 tells libzip that the part has ended.
        while (copied < length) {
            if (doc->offset == doc->pending.size()) {
                // Tested only once the buffer is used up, so the piece that set finished is still
                // delivered.
                if (doc->finished)
                    break;
                doc->refill();
            }
            const size_t n = std::min<size_t>(length - copied, doc->pending.size() - doc->offset);
            std::memcpy(static_cast<char *>(data) + copied, doc->pending.data() + doc->offset, n);
            doc->offset += n;
            copied += n;
        }
        return zip_int64_t(copied);
    }
    case ZIP_SOURCE_STAT: {
        // Of a size written without the zip64 extension, as the export declares it, or measured.
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->size = doc->length;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SUPPORTS:
        // The list of commands ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// Returns the part uncompressed, or empty bytes when the package cannot be opened or lacks that
// name.
QByteArray partOf(const char *file, const char *name)
{
    int code = 0;
    zip_t *zip = zip_open(file, ZIP_RDONLY, &code);
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray bytes;
    if (zip && zip_stat(zip, name, 0, &stat) == 0) {
        bytes.resize(qsizetype(stat.size));
        zip_file_t *part = zip_fopen(zip, name, 0);
        zip_fread(part, bytes.data(), stat.size);
        zip_fclose(part);
    }
    if (zip)
        zip_close(zip);
    return bytes;
}

// The part's length, from a first pass over the rows.
zip_uint64_t measuredLength(StreamedDocument doc, const char *database, const char *sql)
{
    // A query of its own, and a document taken by value, leave the caller's rows unstepped and its
    // buffer untouched for the real writing.
    Rows first(database, sql);
    doc.rows = &first;
    zip_uint64_t length = 0;
    // The loop ends as soon as a refill sets finished, before that piece is added; the return adds
    // it. Pieces of 2000, 262500 and 900 bytes give 264500 in the loop and 265400 in all.
    for (doc.refill(); !doc.finished; doc.refill())
        length += doc.pending.size();
    return length + doc.pending.size();
}

// Collects the small parts in memory and registers the large one as a callback. libzip reads its
// sources during zip_close, so the buffers, the rows and doc must all live until then.
int document(const char *database, const char *sql, const char *output, const char *title, const char *sample,
             bool measured)
{
    const QByteArray types = partOf(sample, "[Content_Types].xml"), relationships = partOf(sample, "_rels/.rels"),
                     documentRelationships = partOf(sample, "word/_rels/document.xml.rels");
    Rows rows(database, sql);
    StreamedDocument doc{&rows, vellacor::exporting::documentLayout(rows.columns()), title, {}, {}};
    // Must precede the measuring, which copies doc and would otherwise count cells without their
    // opening markup.
    doc.cellStart = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(doc.layout.cellWidth) + "\" w:type=\"dxa\"/></w:tcPr>";
    if (measured)
        doc.length = measuredLength(doc, database, sql);
    const QByteArray styles = vellacor::exporting::documentStyles(doc.layout);
    int code = 0;
    // ZIP_TRUNCATE discards the content of an existing output, so parts of an earlier run do not
    // remain.
    zip_t *zip = zip_open(output, ZIP_CREATE | ZIP_TRUNCATE, &code);
    const auto add = [&](const char *name, zip_source_t *source) {
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, vellacor::exporting::documentCompressionLevel);
    };
    // The final 0 tells libzip not to free the buffer, which stays with its QByteArray.
    add("[Content_Types].xml", zip_source_buffer(zip, types.constData(), zip_uint64_t(types.size()), 0));
    add("_rels/.rels", zip_source_buffer(zip, relationships.constData(), zip_uint64_t(relationships.size()), 0));
    add("word/_rels/document.xml.rels",
        zip_source_buffer(zip, documentRelationships.constData(), zip_uint64_t(documentRelationships.size()), 0));
    add("word/styles.xml", zip_source_buffer(zip, styles.constData(), zip_uint64_t(styles.size()), 0));
    add("word/document.xml", zip_source_function(zip, documentPart, &doc));
    // The actual work happens here: the rows are stepped, turned into XML, compressed and written.
    // After a failure the archive is still open, so its error text can be read.
    if (zip_close(zip) < 0) {
        std::fprintf(stderr, "zip_close: %s\n", zip_strerror(zip));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && !std::strcmp(argv[1], "xlsx"))
        return workbook(argv[2], argv[3], argv[4]);
    // bench_export passes an empty last argument for the plain run, so the word itself is compared
    // and not just the number of arguments.
    if (argc >= 7 && !std::strcmp(argv[1], "docx"))
        return document(argv[2], argv[3], argv[4], argv[5], argv[6], argc >= 8 && !std::strcmp(argv[7], "measured"));
    std::fprintf(stderr, "usage: bench_export_reference xlsx DATABASE SQL OUTPUT\n"
                         "       bench_export_reference docx DATABASE SQL OUTPUT TITLE SAMPLE [measured]\n");
    // Wrong usage exits with 2, a failed run with 1.
    return 2;
}
