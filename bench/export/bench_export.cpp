// Export speed and memory: the search result of every campus and year (34
// columns) written as a workbook, a document and a text file, each against a
// reference that writes the same output from the same rows in the same run:
//
//   workbook   a bare libxlsxwriter program in constant-memory mode writing
//              the same cells (read with SQLite's own C interface)
//   document   a bare streamed writer of the same document.xml through a
//              libzip callback source at the same compression level
//   text       `sqlite3 -csv` of the same statement; with --pg also the
//              text file from PostgreSQL against `psql` copying the same
//              statement out as CSV
//
// Each run is a process of its own; export and reference take turns (the
// order alternates from pair to pair), and the medians of the pairs count.
// The export starts from the open search result, as at the desk, and its
// memory figure is what the process needed beyond that result while it
// wrote (the peak is reset when the export starts); the reference figures
// are their whole processes.
//
//   bench_export [rows] [pairs] [--pg]  (defaults: 100000 rows, 5 pairs;
//                                        --pg needs the test PostgreSQL server:
//                                        VELLACOR_SERVERS_DIR with its pg.env)

#include "median.h"
#include "procstatus.h"
#include "connection.h"
#include "dataset.h"
#include "documentxml.h"
#include "exportwriters.h"
#include "listing.h"
#include "searchlists.h"
#include "searchstatement.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QStringDecoder>
#include <QTextStream>
#include <QVarLengthArray>

#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vellacor;

namespace {

const char *const formats[] = {"xlsx", "docx", "csv"};

QString searchSql()
{
    return search::searchStatement(search::SearchChoice{}, Dialect::Sqlite).sql;
}

// ------------------------------------------------------------ the database

void fillDatabase(const QString &connection, int rows)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, NR_LIVRO, "
              "NR_FOLHA, NR_PASTA, DATA_REG, ANO_1, NOTA_1, ANO_2, NOTA_2, ANO_3, NOTA_3, ANO_4, NOTA_4, ANO_5, NOTA_5, "
              "DOCUMENTO, ORGAOEMISSOR, CIDADENASC, ESTADONASC, DT_NASC, ENDERECO, END_NUMERO, END_COMPLEMENTO, "
              "END_BAIRRO, END_CIDADE, END_CIDADE_UF, END_CEP, NOME_MAE, NOME_PAI, SEXO) VALUES "
              "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
        const bool registered = i % 3 != 0;
        const QVariantList values = {
            QString::number(2010 + i % 4),
            QString::number(100000000000LL + i),
            QStringLiteral("CANDIDATO NÚMERO %1 DA SILVA").arg(i * 7919 % 1000003),
            QStringLiteral("%1").arg(qlonglong(i) * 104729 % 99999999999LL, 11, 10, QLatin1Char('0')),
            1 + i % 2,
            registered ? QVariant(QString::number(1 + i / 200)) : QVariant(),
            registered ? QVariant(QString::number(1 + i % 200)) : QVariant(),
            registered ? QVariant(QString::number(1 + i / 1000)) : QVariant(),
            registered ? QVariant(QStringLiteral("2013-%1-%2 00:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                      .arg(1 + i % 28, 2, 10, QLatin1Char('0')))
                       : QVariant(),
            2012, 400.5 + i % 500, 2012, 300.25 + i % 600, 2012, 600.0, 2012, QVariant(), 2012, 500.0 + i % 400,
            QStringLiteral("RG%1").arg(i),
            QStringLiteral("SSP"),
            QStringLiteral("ZELVARIA"),
            QStringLiteral("ZV"),
            QStringLiteral("1995-%1-%2 00:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("RUA DAS ACÁCIAS"),
            QString::number(i % 1000),
            i % 5 ? QVariant() : QVariant(QStringLiteral("APTO %1").arg(i % 50)),
            QStringLiteral("CENTRO"),
            QStringLiteral("ZELVARIA"),
            QStringLiteral("ZV"),
            QStringLiteral("70%1").arg(i % 1000000, 6, 10, QLatin1Char('0')),
            QStringLiteral("MÃE DO CANDIDATO %1").arg(i),
            i % 4 ? QVariant(QStringLiteral("PAI DO CANDIDATO %1").arg(i)) : QVariant(),
            i % 2 ? QStringLiteral("MASCULINO") : QStringLiteral("FEMININO "),
        };
        for (int v = 0; v < values.size(); ++v)
            q.bindValue(v, values[v]);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
    }
    db.commit();
}

// ------------------------------------------------------------ process figures

void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Run {
    double seconds = 0;
    long peakKib = 0;     // the figure that counts (see the top of this file)
    long processKib = 0;  // the whole process
    double searchSeconds = 0;  // the export's search, before it starts
};

// Runs `argv` as a child process (its output to `output` when given) and
// returns its own report ("seconds peak") or the figures measured here.
Run runChild(const QStringList &arguments, const QString &output = {})
{
    int report[2];
    if (pipe(report) != 0)
        qFatal("pipe");
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(report[1], 3);
        if (!output.isEmpty()) {
            const int fd = ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        }
        std::vector<QByteArray> storage;
        std::vector<char *> argv;
        storage.reserve(arguments.size());
        argv.reserve(arguments.size() + 1);
        for (const QString &a : arguments)
            storage.push_back(a.toLocal8Bit());
        for (QByteArray &a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ::close(report[1]);
    QByteArray text;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(report[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = clock.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed", qPrintable(arguments.join(' ')));
    Run run;
    run.processKib = usage.ru_maxrss;
    const QList<QByteArray> fields = text.trimmed().split(' ');
    run.seconds = fields.size() >= 2 ? fields[0].toDouble() : wall;
    run.peakKib = fields.size() >= 2 ? fields[1].toLong() : usage.ru_maxrss;
    run.searchSeconds = fields.value(2).toDouble();
    return run;
}

void report(double seconds, long long peakKib, double searchSeconds = 0)
{
    const QByteArray line = QByteArray::number(seconds, 'f', 4) + ' ' + QByteArray::number(qlonglong(peakKib)) + ' '
                            + QByteArray::number(searchSeconds, 'f', 4) + '\n';
    if (::write(3, line.constData(), size_t(line.size())) < 0)
        qFatal("report");
}

// ------------------------------------------------------------ the export

// The database a run reads: a SQLite file, or "postgresql" for the test server.
DatabaseSettings settingsFor(const QString &database)
{
    return database == "postgresql" ? testing::postgresSettings() : testing::sqliteSettings(database);
}

int runExport(const QString &format, const QString &database, const QString &output)
{
    Connection conn(settingsFor(database), "bench");
    Dataset result(conn.name());
    result.setObjectName("QryRelatorio");
    search::prepareSearch(result, search::SearchChoice{});
    QElapsedTimer searchClock;
    searchClock.start();
    result.open();
    const double searchSeconds = searchClock.nsecsElapsed() / 1e9;
    exporting::ExportColumns columns;
    for (int i = 0; i < result.fieldCount(); ++i)
        columns.append({result.field(i).displayName, i});

    resetPeak();
    const long long before = testing::statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    if (format == "xlsx")
        exporting::writeWorkbook(result, columns, output,
                                 search::listingTitle(search::allCampusesText, search::allYearsText));
    else if (format == "docx")
        exporting::writeDocument(result, columns, output, "QryRelatorio.DOC");
    else
        exporting::writeDelimitedText(result, columns, output, ";");
    const double seconds = clock.nsecsElapsed() / 1e9;
    report(seconds, std::max(0LL, testing::statusKib("VmHWM") - before), searchSeconds);
    return 0;
}

// ------------------------------------------------------------ the references

struct Rows {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;

    explicit Rows(const QString &database)
    {
        if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("sqlite open");
        const QByteArray sql = searchSql().toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            qFatal("sqlite prepare: %s", sqlite3_errmsg(db));
    }
    ~Rows()
    {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    bool next() { return sqlite3_step(statement) == SQLITE_ROW; }
    int columns() const { return sqlite3_column_count(statement); }
    const char *name(int c) const { return sqlite3_column_name(statement, c); }
};

bool isDateColumn(const char *name)
{
    return !std::strcmp(name, "DATA_REG") || !std::strcmp(name, "DT_NASC");
}

// "yyyy-mm-dd 00:00:00" as the desks show it, "dd/mm/yyyy".
std::string shownDate(const char *stored)
{
    return std::string(stored + 8, 2) + '/' + std::string(stored + 5, 2) + '/' + std::string(stored, 4);
}

// A number as the desks show it: the shortest form, a decimal comma.
std::string shownNumber(double value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    std::string out(text, end);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

// The width of a workbook column showing this UTF-8 text, by the export's
// own rule, decoded without building a string.
double columnWidth(const char *text, bool heading)
{
    static QStringDecoder utf8(QStringDecoder::Utf8);
    static QVarLengthArray<QChar, 512> buffer;
    const QByteArrayView bytes(text);
    buffer.resize(utf8.requiredSpace(bytes.size()));
    const QChar *end = utf8.appendToBuffer(buffer.data(), bytes);
    return exporting::workbookColumnWidth(QStringView(buffer.data(), end - buffer.data()), heading);
}

// "yyyy-mm-dd hh:mm:ss" as the spreadsheet's date.
lxw_datetime storedDate(const char *stored)
{
    lxw_datetime when{};
    std::sscanf(stored, "%4d-%2d-%2d %2d:%2d", &when.year, &when.month, &when.day, &when.hour, &when.min);
    return when;
}

int referenceWorkbook(const QString &database, const QString &output)
{
    QElapsedTimer clock;
    clock.start();
    Rows rows(database);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(output).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Todas as unidades todos os anos");
    worksheet_freeze_panes(sheet, 1, 0);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format *dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
    const int columns = rows.columns();
    std::vector<double> widths(size_t(columns), 0.0);
    const auto fit = [&](int c, double width) { widths[size_t(c)] = std::max(widths[size_t(c)], width); };
    for (int c = 0; c < columns; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), rows.name(c), bold);
        fit(c, columnWidth(rows.name(c), true));
    }
    for (lxw_row_t r = 1; rows.next(); ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(rows.statement, c)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                const double value = sqlite3_column_double(rows.statement, c);
                worksheet_write_number(sheet, r, lxw_col_t(c), value, nullptr);
                fit(c, columnWidth(shownNumber(value).c_str(), false));
                break;
            }
            default: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(rows.statement, c));
                if (isDateColumn(rows.name(c))) {
                    lxw_datetime when = storedDate(text);
                    worksheet_write_datetime(sheet, r, lxw_col_t(c), &when,
                                             when.hour == 0 && when.min == 0 ? date : dateTime);
                    fit(c, columnWidth(shownDate(text).c_str(), false));
                } else {
                    worksheet_write_string(sheet, r, lxw_col_t(c), text, nullptr);
                    fit(c, columnWidth(text, false));
                }
            }
            }
        }
    }
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr);
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("workbook_close");
    report(clock.nsecsElapsed() / 1e9, 0);
    return 0;
}

// The document's rows produced on demand for libzip.
struct ReferenceDocument {
    Rows *rows;
    exporting::DocumentLayout layout;
    std::string pending, cellStart;
    size_t offset = 0;
    bool started = false, finished = false;

    void appendCell(const std::string &text, bool bold)
    {
        pending += cellStart;
        if (text.empty()) {
            pending += "<w:p/></w:tc>";
            return;
        }
        pending += bold ? "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                        : "<w:p><w:r><w:t xml:space=\"preserve\">";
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

    void refill()
    {
        pending.clear();
        offset = 0;
        if (!started) {
            started = true;
            QStringList headings;
            for (int c = 0; c < rows->columns(); ++c)
                headings << QString::fromUtf8(rows->name(c));
            const QByteArray start = exporting::documentStart(layout, "QryRelatorio.DOC", headings);
            pending.assign(start.constData(), size_t(start.size()));
            return;
        }
        while (pending.size() < 256 * 1024) {
            if (!rows->next()) {
                pending += exporting::documentEnd(layout).toStdString();
                finished = true;
                return;
            }
            appendRow(*rows);
        }
    }

    void appendRow(const Rows &from)
    {
        pending += "<w:tr>";
        for (int c = 0; c < from.columns(); ++c) {
            std::string text;
            switch (sqlite3_column_type(from.statement, c)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: text = std::to_string(sqlite3_column_int64(from.statement, c)); break;
            case SQLITE_FLOAT: text = shownNumber(sqlite3_column_double(from.statement, c)); break;
            default: {
                const char *stored = reinterpret_cast<const char *>(sqlite3_column_text(from.statement, c));
                text = isDateColumn(from.name(c)) ? shownDate(stored) : stored;
            }
            }
            appendCell(text, false);
        }
        pending += "</w:tr>";
    }

    // The part's length, from a first pass over the rows (an entry of known
    // size is written without the zip64 extension, as the export writes it).
    zip_uint64_t size(const QString &database)
    {
        refill();  // the start
        zip_uint64_t length = pending.size() + size_t(exporting::documentEnd(layout).size());
        Rows first(database);
        while (first.next()) {
            pending.clear();
            appendRow(first);
            length += pending.size();
        }
        pending.clear();
        started = false;
        return length;
    }
    zip_uint64_t total = 0;
};

zip_int64_t referencePart(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *doc = static_cast<ReferenceDocument *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t copied = 0;
        while (copied < length) {
            if (doc->offset == doc->pending.size()) {
                if (doc->finished)
                    break;
                doc->refill();
            }
            const size_t n = std::min<size_t>(length - copied, doc->pending.size() - doc->offset);
            memcpy(static_cast<char *>(data) + copied, doc->pending.data() + doc->offset, n);
            doc->offset += n;
            copied += n;
        }
        return zip_int64_t(copied);
    }
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->size = doc->total;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

int referenceDocument(const QString &database, const QString &output, const QByteArray &types,
                      const QByteArray &relationships, const QByteArray &documentRelationships)
{
    QElapsedTimer clock;
    clock.start();
    Rows rows(database);
    ReferenceDocument doc{&rows, exporting::documentLayout(rows.columns()), {}, {}};
    doc.cellStart = "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(doc.layout.cellWidth) + "\" w:type=\"dxa\"/></w:tcPr>";
    doc.total = doc.size(database);
    const QByteArray styles = exporting::documentStyles(doc.layout);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(output).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    auto add = [&](const char *name, zip_source_t *source) {
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, exporting::documentCompressionLevel);
    };
    add("[Content_Types].xml", zip_source_buffer(zip, types.constData(), zip_uint64_t(types.size()), 0));
    add("_rels/.rels", zip_source_buffer(zip, relationships.constData(), zip_uint64_t(relationships.size()), 0));
    add("word/_rels/document.xml.rels",
        zip_source_buffer(zip, documentRelationships.constData(), zip_uint64_t(documentRelationships.size()), 0));
    add("word/styles.xml", zip_source_buffer(zip, styles.constData(), zip_uint64_t(styles.size()), 0));
    add("word/document.xml", zip_source_function(zip, referencePart, &doc));
    if (zip_close(zip) < 0)
        qFatal("zip_close: %s", zip_strerror(zip));
    report(clock.nsecsElapsed() / 1e9, 0);
    return 0;
}

// The parts of a package other than the document itself, taken from an
// export's own file so that the reference writes the same package.
QByteArray partOf(const QString &file, const char *name, zip_uint32_t *crc = nullptr)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!zip)
        qFatal("cannot open %s", qPrintable(file));
    zip_stat_t stat;
    zip_stat_init(&stat);
    QByteArray bytes;
    if (zip_stat(zip, name, 0, &stat) == 0) {
        if (crc)
            *crc = stat.crc;
        if (!crc) {
            bytes.resize(qsizetype(stat.size));
            zip_file_t *part = zip_fopen(zip, name, 0);
            zip_fread(part, bytes.data(), stat.size);
            zip_fclose(part);
        }
    }
    zip_close(zip);
    return bytes;
}

} // namespace

// Runs export and reference in turns, `pairs` times, and gives the line of
// their medians, ratio and memory.
template <typename Ours, typename Theirs>
QString compare(const QString &label, int pairs, Ours runOurs, Theirs runTheirs)
{
    QList<double> exportSeconds, referenceSeconds, searchSeconds;
    long exportPeak = 0, processPeak = 0, referencePeak = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        Run a, b;
        if (pair % 2 == 0) {
            a = runOurs();
            b = runTheirs();
        } else {
            b = runTheirs();
            a = runOurs();
        }
        exportSeconds << a.seconds;
        searchSeconds << a.searchSeconds;
        referenceSeconds << b.seconds;
        exportPeak = std::max(exportPeak, a.peakKib);
        processPeak = std::max(processPeak, a.processKib);
        referencePeak = std::max(referencePeak, b.processKib);
    }
    const double e = testing::median(exportSeconds), r = testing::median(referenceSeconds);
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7   (search %8 s)")
        .arg(label, -8).arg(e, 10, 'f', 3).arg(r, 12, 'f', 3).arg(e / r, 7, 'f', 2)
        .arg(exportPeak / 1024.0, 11, 'f', 1).arg(processPeak / 1024.0, 10, 'f', 1)
        .arg(referencePeak / 1024.0, 14, 'f', 1).arg(testing::median(searchSeconds), 0, 'f', 3);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == "--export")
        return runExport(args.value(2), args.value(3), args.value(4));
    if (args.value(1) == "--reference-xlsx")
        return referenceWorkbook(args.value(2), args.value(3));
    if (args.value(1) == "--reference-docx") {
        const QString sample = args.value(4);
        return referenceDocument(args.value(2), args.value(3), partOf(sample, "[Content_Types].xml"),
                                 partOf(sample, "_rels/.rels"), partOf(sample, "word/_rels/document.xml.rels"));
    }

    const int rows = args.value(1).toInt() > 0 ? args.value(1).toInt() : 100000;
    const int pairs = args.value(2).toInt() > 0 ? args.value(2).toInt() : 5;
    QTemporaryDir dir;
    const QString database = testing::freshDatabase(Dialect::Sqlite, dir, true).name;
    {
        Connection conn(testing::sqliteSettings(database), "fill");
        QSqlQuery(conn.database()).exec("DELETE FROM ENEM_CERTIFICADO");
        fillDatabase(conn.name(), rows);
    }

    const bool withPostgres = args.contains("--pg");
    if (withPostgres) {
        Connection conn(testing::freshDatabase(Dialect::PostgreSql, dir, true), "pg-fill");
        QSqlQuery(conn.database()).exec("DELETE FROM ENEM_CERTIFICADO");
        fillDatabase(conn.name(), rows);
        QSqlQuery(conn.database()).exec("ANALYZE");
    }

    QTextStream out(stdout);
    out << QStringLiteral("%1 rows x 34 columns, %2 pairs; medians (export / reference), memory in MiB\n").arg(rows).arg(pairs);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg("format", -8).arg("export s", 10).arg("reference s", 12).arg("ratio", 7)
               .arg("export MiB", 11).arg("(process)", 10).arg("reference MiB", 14);
    out.flush();
    const QString self = QCoreApplication::applicationFilePath();
    for (const char *format : formats) {
        const QString ours = dir.filePath(QStringLiteral("export.%1").arg(format));
        const QString theirs = dir.filePath(QStringLiteral("reference.%1").arg(format));
        auto runOurs = [&] { return runChild({self, "--export", format, database, ours}); };
        auto runTheirs = [&] {
            if (!qstrcmp(format, "csv"))
                return runChild({"sqlite3", "-csv", database, searchSql()}, theirs);
            if (!qstrcmp(format, "xlsx"))
                return runChild({self, "--reference-xlsx", database, theirs});
            return runChild({self, "--reference-docx", database, theirs, ours});
        };
        if (!qstrcmp(format, "docx"))
            runOurs();  // the package parts the reference copies
        out << compare(format, pairs, runOurs, runTheirs);
        // The same output: the workbook's sheet and the document part compared by their checksums.
        const char *part = !qstrcmp(format, "xlsx") ? "xl/worksheets/sheet1.xml"
                           : !qstrcmp(format, "docx") ? "word/document.xml" : nullptr;
        if (part) {
            zip_uint32_t mine = 0, reference = 0;
            partOf(ours, part, &mine);
            partOf(theirs, part, &reference);
            out << (mine == reference ? "   same " : "   DIFFERENT ") << part;
        }
        out << '\n';
        out.flush();
    }
    if (withPostgres) {
        const DatabaseSettings pg = testing::postgresSettings();
        const QString ours = dir.filePath("export-pg.csv"), theirs = dir.filePath("reference-pg.csv");
        const QString copy = QStringLiteral("\\copy (%1) to stdout with (format csv)").arg(searchSql().replace('\n', ' '));
        out << compare("csv (pg)", pairs,
                       [&] { return runChild({self, "--export", "csv", "postgresql", ours}); },
                       [&] {
                           return runChild({"psql", "-X", "-q", "-h", pg.host, "-p", QString::number(pg.port), "-U",
                                            pg.user, "-d", pg.name, "-c", copy},
                                           theirs);
                       });
        // From either engine the export writes the same bytes.
        QFile fromPg(ours), fromSqlite(dir.filePath("export.csv"));
        const bool same = fromPg.open(QIODevice::ReadOnly) && fromSqlite.open(QIODevice::ReadOnly)
                          && fromPg.readAll() == fromSqlite.readAll();
        out << (same ? "   same bytes as from SQLite\n" : "   DIFFERENT from SQLite\n");
    }
    return 0;
}
