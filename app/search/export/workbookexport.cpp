// The workbook export, on libxlsxwriter in its constant-memory mode: each
// row goes to the sheet's temporary file as it is written, so memory stays
// flat whatever the number of rows, and the workbook is written straight to
// the target's temporary file.

#include "exportfile.h"
#include "exportrows.h"
#include "exportwriters.h"

#include "dataset.h"
#include "utf8.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vellacor::exporting {

namespace {

// libxlsxwriter writes its parts to temporary files without checking those
// writes: a full disk or a file size limit leaves a part cut short while the
// workbook still closes without an error. Reads every part of the finished
// package back and checks that each ends with the end of its root element.
// Returns the name of the first part found cut short; empty when complete.
QString incompletePart(const QString &fileName, qsizetype *partSize)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip)
        return QStringLiteral("(pacote)");
    QString incomplete;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries && incomplete.isEmpty(); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        zip_file_t *part = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!part) {
            incomplete = name;
            break;
        }
        QByteArray head, tail;
        qsizetype size = 0;
        zip_int64_t n = 0;
        while ((n = zip_fread(part, chunk.data(), zip_uint64_t(chunk.size()))) > 0) {
            if (head.size() < 512)
                head += chunk.left(std::min<qsizetype>(qsizetype(n), 512));
            tail = (tail + chunk.left(qsizetype(n))).right(64);
            size += qsizetype(n);
        }
        zip_fclose(part);
        // The root element: the first one after the XML declaration.
        qsizetype at = head.indexOf("?>");
        at = head.indexOf('<', at < 0 ? 0 : at);
        qsizetype nameEnd = at + 1;
        while (nameEnd < head.size() && !QByteArrayView(" \t\r\n/>").contains(head.at(nameEnd)))
            ++nameEnd;
        const QByteArray closing = "</" + head.mid(at + 1, nameEnd - at - 1) + '>';
        if (n < 0 || at < 0 || !tail.trimmed().endsWith(closing)) {
            incomplete = name;
            *partSize = size;
        }
    }
    zip_close(zip);
    return incomplete;
}

// The system's reason for a temporary part cut short: a file as large as
// that part, and a little more, is written in the same folder, and the
// system's refusal is taken from it.
QString reasonForShortPart(const QByteArray &folder, qsizetype partSize)
{
    QTemporaryFile probe(QFile::decodeName(folder) + QStringLiteral("/vellacor-probe.XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    const QByteArray block(64 * 1024, '\0');
    for (qsizetype written = 0; written <= partSize + block.size();) {
        const qint64 n = probe.write(block);
        if (n < 0 || !probe.flush())
            return probe.errorString();
        written += n;
    }
    return QStringLiteral("a planilha ficou incompleta.");
}

// A sheet name the spreadsheet accepts: none of []:*?/\ (each becomes a
// hyphen), no apostrophe at either end, at most 31 characters.
QByteArray validSheetName(const QString &wanted)
{
    QString name = wanted.simplified();
    for (QChar &c : name)
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'-';
    if (name.size() > 31)
        name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
    while (name.startsWith(u'\'') || name.endsWith(u'\'') || name.endsWith(u' '))
        name = name.startsWith(u'\'') ? name.mid(1) : name.chopped(1);
    return (name.isEmpty() ? QStringLiteral("Certificados") : name).toUtf8();
}

class Workbook {
public:
    Workbook(TargetFile &target, const QString &sheetName)
        : m_target(target), m_tmpdir(QFile::encodeName(QDir::tempPath()))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(QFile::encodeName(target.temporaryName()).constData(), &options);
        if (!m_book)
            m_target.fail(QStringLiteral("a planilha não pôde ser criada."));
        m_sheet = workbook_add_worksheet(m_book, validSheetName(sheetName).constData());
        if (!m_sheet)
            m_target.fail(QStringLiteral("a planilha não pôde ser criada."));
        worksheet_freeze_panes(m_sheet, 1, 0);  // the heading row stays in sight while the rows scroll
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
    }
    // A workbook abandoned after a failure is freed without writing it.
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    void heading(int column, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(m_sheet, 0, lxw_col_t(column), utf8.constData(), m_bold));
        fit(column, workbookColumnWidth(QByteArrayView(utf8), true));
    }
    // A string cell: the spreadsheet keeps it as text, as a value typed
    // after an apostrophe (a leading "=" is no formula there).
    void text(int row, int column, QByteArrayView utf8)
    {
        m_text.resize(0);
        m_text.append(utf8.data(), utf8.size());  // the library takes a text ended by a zero byte
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), m_text.constData(), nullptr));
        fit(column, workbookColumnWidth(utf8, false));
    }
    void number(int row, int column, double value, QByteArrayView shown)
    {
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr));
        fit(column, workbookColumnWidth(shown, false));
    }
    // A date cell, shown day/month/year (with the time when it has one).
    void date(int row, int column, const QDateTime &value, QByteArrayView shown)
    {
        const QDate d = value.date();
        const QTime t = value.time();
        lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
        check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &when,
                                       t == QTime(0, 0) ? m_date : m_dateTime));
        fit(column, workbookColumnWidth(shown, false));
    }

    // Writes the package and checks that all of it reached the file.
    void close()
    {
        for (int column = 0; column < m_widths.size(); ++column)
            check(worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), m_widths[column], nullptr));
        errno = 0;
        const lxw_error result = workbook_close(m_book);
        const int error = errno;
        m_book = nullptr;
        if (result != LXW_NO_ERROR)
            m_target.fail(error ? systemReason(error) : QString::fromUtf8(lxw_strerror(result)));
        qsizetype partSize = 0;
        if (!incompletePart(m_target.temporaryName(), &partSize).isEmpty())
            m_target.fail(reasonForShortPart(m_tmpdir, partSize));
    }

private:
    void check(lxw_error result)
    {
        if (result != LXW_NO_ERROR)
            m_target.fail(QString::fromUtf8(lxw_strerror(result)));
    }
    void fit(int column, double width)
    {
        if (column >= m_widths.size())
            m_widths.resize(column + 1, 0.0);
        m_widths[column] = std::max(m_widths[column], width);
    }

    TargetFile &m_target;
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    QList<double> m_widths;  // per column, the widest text written so far
    QByteArray m_text;
};

// The spreadsheet's dates run from 1900 to 9999; a date outside stays text.
bool fitsSpreadsheetDates(const QDate &d)
{
    return d.year() >= 1900 && d.year() <= 9999;
}

void writeValue(Workbook &book, int row, int column, const ExportRows &rows, int fieldIndex)
{
    if (rows.isNull(fieldIndex))
        return;
    switch (rows.field(fieldIndex).type) {
    case FieldType::Integer:
    case FieldType::Float:
        book.number(row, column, rows.value(fieldIndex).toDouble(), rows.utf8(fieldIndex));
        break;
    case FieldType::Date: {
        const QDateTime when = rows.value(fieldIndex).toDateTime();
        if (fitsSpreadsheetDates(when.date())) {
            book.date(row, column, when, rows.utf8(fieldIndex));
            break;
        }
        [[fallthrough]];
    }
    case FieldType::Text:
        book.text(row, column, rows.utf8(fieldIndex));
        break;
    }
}

} // namespace

// Capitals are wider than digits, and a margin keeps the text off the
// cell's border. The widest text of the search result, a name of 100
// capitals, is the limit.
double workbookColumnWidth(QStringView text, bool heading)
{
    double width = 0;
    for (const QChar c : text)
        width += c.isUpper() ? 1.3 : 1.0;
    return std::min(2.0 + width * (heading ? 1.1 : 1.0), 140.0);
}

double workbookColumnWidth(QByteArrayView utf8, bool heading)
{
    double width = 0;
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
        const char32_t c = utf8::nextCharacter(p, end);
        if (c == utf8::handToQt)
            return workbookColumnWidth(QString::fromUtf8(utf8), heading);
        // A character beyond the first plane takes two of a text's units, neither a capital.
        width += c > 0xFFFF ? 2.0 : QChar::isUpper(c) ? 1.3 : 1.0;
    }
    return std::min(2.0 + width * (heading ? 1.1 : 1.0), 140.0);
}

qint64 writeWorkbook(ExportRows &rows, const ExportColumns &columns, const QString &fileName,
                     const QString &sheetName, const ExportProgress &progress)
{
    TargetFile target(fileName, databaseFilesOf(rows.connectionName()));
    target.releaseForWriter();
    Workbook book(target, sheetName);
    for (int column = 0; column < columns.size(); ++column)
        book.heading(column, columns[column].displayName);
    qint64 written = 0;
    while (rows.next()) {
        throwIfStopped(fileName);
        ++written;
        for (int column = 0; column < columns.size(); ++column)
            writeValue(book, int(written), column, rows, columns[column].fieldIndex);
        progress.position(written);
    }
    book.close();
    target.commit();
    return written;
}

} // namespace vellacor::exporting
