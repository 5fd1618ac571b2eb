// The export writers and the export window over a SQLite result: the text
// file byte for byte, the workbook and the document read back by openpyxl
// and python-docx, failures that leave nothing behind, and the window's
// column moves and choices from one opening to the next.

#include "documentopener.h"
#include "documentxml.h"
#include "exportrows.h"
#include "exportfile.h"
#include "exportwriters.h"
#include "filefolders.h"
#include "tfexport.h"

#include "connection.h"
#include "dataset.h"
#include "linuxreaders.h"
#include "scriptedprompter.h"
#include "windows1252.h"
#include "controls.h"
#include "earlierfile.h"
#include "readonlyfile.h"
#include "testdb.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstring>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace vellacor;
using namespace vellacor::exporting;
using namespace vellacor::testing;

namespace {

// The inner join drops a candidate whose unit is not in DOLM_UNIDADES, so init() adds unit 7 for
// them. The order by NUM_INSCRICAO is what lets the tests address rows by index: 100, 200, 300,
// then whatever a test adds from 400 on. A year of "%" matches any year that is not null.
const QString resultStatement = QStringLiteral(
    "SELECT c.ANO, c.NUM_INSCRICAO, c.NOME_INTERESSADO, c.CPF, u.SIGLA, c.NOTA_1, c.ANO_1, c.DT_NASC, c.ENDERECO "
    "FROM ENEM_CERTIFICADO c JOIN DOLM_UNIDADES u ON u.CODUNIDADE = c.CODUNIDADE "
    "WHERE c.ANO LIKE :ANO ORDER BY c.NUM_INSCRICAO");

// Runs a Python reader on a written file and returns its JSON answer.
QJsonDocument readBack(const char *script, const QString &file)
{
    // With -c Python puts "-c" in sys.argv[0], so the file arrives as sys.argv[1], where the
    // scripts look for it.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    // A reader that fails or takes more than 60 seconds is not a test failure here: the warning
    // carries its error output, and the JSON document comes back empty, so the caller's
    // comparisons fail on missing values.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning("reader failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// The sheet's name, frozen panes, column widths and cells; a date cell as
// its ISO text, with "date" set and the format it is shown in.
const char *workbookReader = R"(
import datetime, json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
def cell(c):
    when = isinstance(c.value, datetime.datetime)
    return {"value": c.value.isoformat() if when else c.value, "date": when,
            "format": c.number_format, "bold": bool(c.font.b), "type": c.data_type}
print(json.dumps({"sheets": book.sheetnames, "frozen": sheet.freeze_panes,
                  "widths": [sheet.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
                             for i in range(sheet.max_column)],
                  "rows": [[cell(c) for c in row] for row in sheet.iter_rows()]}))
)";

// A cell counts as bold as soon as one run in one of its paragraphs is bold. The rows come from
// the first table, so a document without a table makes the script fail instead of answering with
// no rows.
const char *documentReader = R"(
import json, sys, docx
d = docx.Document(sys.argv[1])
print(json.dumps({"paragraphs": [p.text for p in d.paragraphs],
                  "tables": len(d.tables),
                  "rows": [[{"text": c.text, "bold": any(r.bold for p in c.paragraphs for r in p.runs)}
                            for c in row.cells] for row in d.tables[0].rows]}))
)";

// The page set-up and the table's layout as the word processor reads them.
const char *layoutReader = R"(
import json, struct, sys, zipfile, docx
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
d = docx.Document(sys.argv[1])
package = open(sys.argv[1], 'rb')
def zip64(info):
    package.seek(info.header_offset)
    header = package.read(30)
    name, extra = struct.unpack('<HH', header[26:30])
    return struct.unpack('<H', header[4:6])[0] >= 45 or extra > 0
s = d.sections[0]
t = d.tables[0]._tbl
sizes = d.styles.element.xpath('w:docDefaults/w:rPrDefault/w:rPr/w:sz/@w:val')
print(json.dumps({
    "landscape": s.orientation == 1 and s.page_width > s.page_height,
    "textWidth": (s.page_width - s.left_margin - s.right_margin) // 635,
    "tableWidth": int(t.tblPr.find(W + 'tblW').get(W + 'w')),
    "fixed": t.tblPr.find(W + 'tblLayout').get(W + 'type') == 'fixed',
    "grid": [int(c.get(W + 'w')) for c in t.tblGrid.findall(W + 'gridCol')],
    "headerRepeated": [r.trPr is not None and r.trPr.find(W + 'tblHeader') is not None for r in t.tr_lst[:2]],
    "tablePoints": int(sizes[0]) / 2 if sizes else None,
    "zip64": [i.filename for i in zipfile.ZipFile(sys.argv[1]).infolist() if zip64(i)],
    "title": d.paragraphs[0].text,
    "titlePoints": d.paragraphs[0].runs[0].font.size.pt}))
)";

// Takes the place of the word processor: open() notes the file name it was given and returns the
// answer chosen at construction, where false plays a computer on which nothing could open the
// document. The window owns the opener, but the list belongs to the test, which declares it before
// the window so that it outlives both.
class RecordingOpener : public DocumentOpener {
public:
    explicit RecordingOpener(QStringList *opened, bool answer = true) : m_opened(opened), m_answer(answer) {}
    bool open(const QString &fileName) override
    {
        m_opened->append(fileName);
        return m_answer;
    }

private:
    QStringList *m_opened;
    bool m_answer;
};

// Builds the columns in the order of `names`, which need not be the dataset's order. The position
// stored is the dataset's, and it serves for the export rows too because those keep the same field
// order. Each name must exist in the dataset: the field is dereferenced without a check.
ExportColumns columnsOf(const Dataset &ds, const QStringList &names)
{
    ExportColumns columns;
    for (const QString &name : names)
        columns.append({ds.field(name)->displayName, ds.fieldIndex(name)});
    return columns;
}

// The texts from top to bottom, so that a comparison checks the order of the items as well as
// which ones are there.
QStringList itemTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Hidden entries are listed too, so a temporary file left behind shows up even under a name that
// starts with a dot. Sorting by name makes a listing taken before an export comparable with one
// taken after it.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

#ifndef Q_OS_WIN
// A file size limit for this process while it lives, with the signal that
// the limit raises ignored, so a write past it fails with EFBIG ("File too
// large") as on a quota or a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process
    // and the write would then have no chance to return an error. Just the soft limit is lowered;
    // the hard one stays, which lets the destructor raise the soft limit again without special
    // rights.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit goes back first and the handler second. The other way round, there would be a
    // moment in which a large write meets the low limit with the signal active again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would put the limit and the handler back when it dies, while the original still
    // counts on them.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // What was in force before the constructor, kept for the destructor to restore.
    rlimit m_before{};
    void (*m_handler)(int) = nullptr;
};
#endif

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row, and a
// slot ending in _data supplies the rows of the slot named before that ending. The helpers stand
// above the slots section so that they are not run as tests. The temporary folder is shared by the
// whole run, so files of one test are still there in the next; tests that list a folder's contents
// mostly make their own.
class TstExport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared after the folder and before the dataset: members are destroyed in reverse, so the
    // dataset goes first, then its connection, and the folder with the database file last.
    std::unique_ptr<Connection> conn;
    std::unique_ptr<Dataset> result;
    // Replaced by init() for each test; this class does not delete it.
    ScriptedPrompter *prompter = nullptr;

    // Adds one candidate of year 2012 in unit 7; a default QVariant() is stored as NULL. The
    // values are bound in the order of the question marks, so a column added to the statement
    // needs its value at the same place in the list. Tests call openResult() afterwards to get a
    // dataset that includes the new row.
    void addCandidate(const QString &num, const QVariant &name, const QVariant &cpf, const QVariant &score,
                      const QVariant &born, const QVariant &address)
    {
        exec(conn->name(),
             "INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, NOTA_1, ANO_1, "
             "DT_NASC, ENDERECO) VALUES ('2012', ?, ?, ?, 7, ?, 2012, ?, ?)",
             {num, name, cpf, score, born, address});
    }

    // The search result over the candidates of `year` ("%" for all).
    void openResult(const QString &year = QStringLiteral("%"))
    {
        // The new dataset replaces the previous one, which is destroyed here, so a pointer to the
        // old one must not be kept across this call. The statement and its input have to be set
        // before open().
        result = std::make_unique<Dataset>(conn->name());
        result->setObjectName("QryRelatorio");
        result->setSql(resultStatement);
        result->setParam("ANO", year);
        result->open();
    }

    // A path in the shared folder; nothing is created. A file of the same name from an earlier
    // test may already be there.
    QString target(const QString &name) const { return dir.filePath(name); }

    // The result's rows, read again as an export reads them.
    std::unique_ptr<ExportRows> rows() const { return exportRows(*result); }

    // Opens the window over `ds`, runs `act` while it is shown, then makes
    // sure it is closed.
    static void whileOpen(TfExport &window, Dataset *ds, const std::function<void()> &act)
    {
        // exportDataset() keeps control until the window closes, so the checks are queued first
        // and run from the window's own event loop. Queued after it, they would not run while the
        // window is shown.
        QTimer::singleShot(0, &window, [&] {
            act();
            // `act` may have closed the window itself by a click on btOk. Otherwise it is closed
            // here, also after a failed check: QCOMPARE and QVERIFY return from `act` alone, and
            // without this the window would wait for a user.
            if (window.isVisible())
                window.reject();
        });
        window.exportDataset(ds);
    }

    // The three formats as rows of a test table ("format": 0 text, 1 workbook, 2 document).
    static void addFormatRows()
    {
        // These numbers are the cases of writeFormat() and the positions in the name lists that
        // tests index with at(format). They are not the values of the Format enum, whose first
        // entry is the workbook.
        QTest::addColumn<int>("format");
        QTest::newRow("text") << 0;
        QTest::newRow("workbook") << 1;
        QTest::newRow("document") << 2;
    }

    // The row source returned by rows() is a temporary that lives to the end of the full
    // statement, so it outlasts the writer's call. Each call starts a new read from the first row.
    // Exceptions of the writers pass through to the test.
    void writeFormat(int format, const ExportColumns &columns, const QString &file)
    {
        switch (format) {
        case 0: writeDelimitedText(*rows(), columns, file, ";"); break;
        case 1: writeWorkbook(*rows(), columns, file, "Lista"); break;
        case 2: writeDocument(*rows(), columns, file, "t"); break;
        }
    }

    // Selects the named items of a list (none when empty).
    static void select(QListWidget *list, const QStringList &names)
    {
        // The old selection is cleared first, since the window selects an item by itself after a
        // move. Each name must be in the list: value(0) gives a null pointer for a name not found,
        // and it is used at once.
        list->clearSelection();
        for (const QString &name : names)
            list->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
    }

private slots:
    void initTestCase()
    {
        // The remembered export folder, away from the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("usuario"));
    }

    void init()
    {
        // A new prompter for each test, so the answers queued and the dialogs noted by one test do
        // not reach the next.
        prompter = ScriptedPrompter::installNew();
        // Dropped before the next line runs. make_unique builds the new object before the
        // assignment releases the old one, so without this a second "tst" connection would be made
        // while the first still exists.
        conn.reset();
        conn = std::make_unique<Connection>(freshDatabase(Dialect::Sqlite, dir), "tst");
        // Both the join and the SIGLA column need this row: without it the result would be empty.
        exec(conn->name(), "INSERT INTO DOLM_UNIDADES (CODUNIDADE, SIGLA) VALUES (7, 'Campus Tucuruí')");
        // The three candidates cover different ground. 100 has each field filled, accents, a CPF
        // with a leading zero and an address with a CR LF break; 200 has a semicolon in the name
        // and nulls elsewhere; 300 has a letter outside Windows-1252, a euro sign and a control
        // character in the address.
        addCandidate("100", "JOSÉ DA CONCEIÇÃO", "01234567890", 612.5, QDateTime(QDate(1990, 3, 15), QTime(0, 0)),
                     "Rua A\r\nBloco 2");
        addCandidate("200", "ANA; D'ÁVILA", QVariant(), QVariant(), QVariant(), QVariant());
        addCandidate("300", "ŁUKASZ € MÜLLER", "98765432100", 95.0, QDateTime(QDate(2001, 12, 1), QTime(0, 0)),
                     "Av. \x01Sete");
        // Opened after the inserts, so the dataset starts with the three rows that the tests count
        // on.
        openResult();
    }

    void cleanup()
    {
        // The dataset goes before the connection it reads through.
        result.reset();
        conn.reset();
    }

    void textFile_data()
    {
        // The expected files are given as bytes, not as text, because the encoding and the CR LF
        // endings are part of what is checked. In the row with accents, \x80 is the euro sign in
        // Windows-1252, and a letter the encoding lacks becomes "?".
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("expected");

        // Candidate 200 has no CPF: the null is written as nothing, but its separator stays,
        // giving "2012;".
        QTest::newRow("two columns, default separator")
            << QStringList{"ANO", "CPF"} << ";"
            << QByteArray("ANO;CPF\r\n2012;01234567890\r\n2012;\r\n2012;98765432100\r\n");
        // With an empty separator the heading is "ANO" and "CPF" run together, and the row with
        // the null CPF is just "2012".
        QTest::newRow("empty separator joins the values")
            << QStringList{"ANO", "CPF"} << ""
            << QByteArray("ANOCPF\r\n201201234567890\r\n2012\r\n201298765432100\r\n");
        // Values are written raw: a separator inside a value is not quoted.
        QTest::newRow("longer separator, text in Windows-1252")
            << QStringList{"NOME_INTERESSADO", "SIGLA"} << " | "
            << QByteArray("NOME_INTERESSADO | SIGLA\r\n"
                          "JOS\xC9 DA CONCEI\xC7\xC3O | Campus Tucuru\xED\r\n"
                          "ANA; D'\xC1VILA | Campus Tucuru\xED\r\n"
                          "?UKASZ \x80 M\xDCLLER | Campus Tucuru\xED\r\n");
        // A score of 612.5 comes out as "612,5" and 95.0 as "95", without decimals. With score and
        // date both null, candidate 200 gives ";;2012", so the year keeps its place.
        QTest::newRow("numbers and dates as the desks show them")
            << QStringList{"NOTA_1", "DT_NASC", "ANO_1"} << ";"
            << QByteArray("NOTA_1;DT_NASC;ANO_1\r\n612,5;15/03/1990;2012\r\n;;2012\r\n95;01/12/2001;2012\r\n");
    }

    void textFile()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, separator);
        QFETCH(QByteArray, expected);

        const QString file = target("lista.CSV");
        QList<qint64> positions;
        // The return value is 3 because the heading line is not a row; the progress callback
        // agrees, being called with 1, 2 and 3 after the rows.
        QCOMPARE(writeDelimitedText(*rows(), columnsOf(*result, columns), file, separator,
                                    {[&](qint64 p) { positions << p; }}),
                 3);

        QFile written(file);
        // Opened without the Text flag, so the CR LF pairs are compared as they stand in the file.
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected);
        // The extra parentheses keep the commas of the list from being read as further arguments
        // of the macro.
        QCOMPARE(positions, (QList<qint64>{1, 2, 3}));
    }

    void workbook()
    {
        SKIP_WITHOUT_LINUX_READERS();
        // Puts the dataset on its second row, a place that an export walking the dataset itself
        // would lose. The spy is made after this move, so it does not count it.
        result->setCurrentRow(1);
        QSignalSpy moves(result.get(), &Dataset::currentRowChanged);
        const QString file = target("lista.XLSX");
        // The columns are in another order than the dataset's, where CPF is at position 3 and
        // NOME_INTERESSADO at 2. A writer that took the fields by counting instead of by
        // fieldIndex would put the wrong values under the headings.
        writeWorkbook(*rows(), columnsOf(*result, {"CPF", "NOME_INTERESSADO", "NOTA_1", "ANO_1", "DT_NASC"}), file,
                      "Campus Tucuruí 2012");

        const QJsonObject book = readBack(workbookReader, file).object();
        QCOMPARE(book["sheets"].toArray(), QJsonArray{"Campus Tucuruí 2012"});
        QCOMPARE(book["frozen"].toString(), QString("A2"));  // the heading row stays in sight
        const QJsonArray sheet = book["rows"].toArray();
        // The heading row and the three candidates; sheet[0] is the heading, sheet[1] candidate
        // 100.
        QCOMPARE(sheet.size(), 4);
        const QStringList headings{"CPF", "NOME_INTERESSADO", "NOTA_1", "ANO_1", "DT_NASC"};
        for (int c = 0; c < headings.size(); ++c) {
            QCOMPARE(sheet[0][c]["value"].toString(), headings[c]);
            QVERIFY(sheet[0][c]["bold"].toBool());
        }
        const QJsonArray first = sheet[1].toArray();
        // Text and dates stay text (the leading zero of the CPF survives);
        // scores and years are numbers.
        QCOMPARE(first[0]["value"].toString(), QString("01234567890"));
        QCOMPARE(first[1]["value"].toString(), QString("JOSÉ DA CONCEIÇÃO"));
        QCOMPARE(first[2]["value"].toDouble(), 612.5);
        QVERIFY(first[2]["value"].isDouble());
        QCOMPARE(first[3]["value"].toDouble(), 2012.0);
        // A date is a date, shown day/month/year.
        QVERIFY(first[4]["date"].toBool());
        // The reader turns a date cell into its ISO text, so the time part is midnight, as stored.
        // What a person sees in the sheet is decided by the format checked next.
        QCOMPARE(first[4]["value"].toString(), QString("1990-03-15T00:00:00"));
        QCOMPARE(first[4]["format"].toString(), QString("dd/mm/yyyy"));
        // Bold belongs to the heading row and must not run on into the values.
        QVERIFY(!first[1]["bold"].toBool());
        // Nulls are empty cells.
        QVERIFY(sheet[2][0]["value"].isNull());
        QVERIFY(sheet[2][2]["value"].isNull());
        // The workbook keeps the first letter of this name, which the Windows-1252 text file has
        // to replace with "?".
        QCOMPARE(sheet[3][1]["value"].toString(), QString("ŁUKASZ € MÜLLER"));

        // Each column is as wide as its heading or its widest value, with no
        // more than a margin beyond.
        QList<int> widest;
        // The longest text of each column, heading or value, in the order of the columns. The
        // length is taken after decoding: "JOSÉ DA CONCEIÇÃO" counts 17 characters, though it has
        // 20 bytes in UTF-8.
        for (const char *text : {"01234567890", "JOSÉ DA CONCEIÇÃO", "NOTA_1", "ANO_1", "15/03/1990"})
            widest << int(QString::fromUtf8(text).size());
        const QJsonArray widths = book["widths"].toArray();
        QCOMPARE(widths.size(), widest.size());
        for (int c = 0; c < widest.size(); ++c) {
            const double width = widths[c].toDouble();
            // For the 17 characters of the name column, the width must lie between 18 and 29.5;
            // for NOTA_1, where the heading is the longest text with 6, between 7 and 13.
            QVERIFY2(width >= widest[c] + 1 && width <= widest[c] * 1.5 + 4,
                     qPrintable(QStringLiteral("column %1: %2").arg(c).arg(width)));
        }

        // The rows are read again: the grid's dataset keeps its place.
        QCOMPARE(result->currentRow(), 1);
        // Not one move was signalled, so the export did not step through the dataset and come back
        // either.
        QCOMPARE(moves.count(), 0);
    }

    void document()
    {
        SKIP_WITHOUT_LINUX_READERS();
        const QString file = target("lista.DOCX");
        // ENDERECO is among the columns because its values hold the line break and the control
        // character checked below.
        writeDocument(*rows(), columnsOf(*result, {"NOME_INTERESSADO", "ENDERECO", "NOTA_1"}), file, "Lista de 2012");

        const QJsonObject doc = readBack(documentReader, file).object();
        QCOMPARE(doc["paragraphs"].toArray()[0].toString(), QString("Lista de 2012"));
        // The empty paragraph between the title and the table. The reader lists the paragraphs of
        // the body, not those inside table cells, so index 1 is this one.
        QCOMPARE(doc["paragraphs"].toArray()[1].toString(), QString());
        QCOMPARE(doc["tables"].toInt(), 1);
        // From here on the name hides the member function rows(), so the export has to come before
        // it.
        const QJsonArray rows = doc["rows"].toArray();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0][0]["text"].toString(), QString("NOME_INTERESSADO"));
        QVERIFY(rows[0][2]["bold"].toBool());
        QCOMPARE(rows[1][0]["text"].toString(), QString("JOSÉ DA CONCEIÇÃO"));
        QVERIFY(!rows[1][0]["bold"].toBool());
        // The CR LF of the stored address becomes a single line break in the cell, which the
        // reader gives back as "\n".
        QCOMPARE(rows[1][1]["text"].toString(), QString("Rua A\nBloco 2"));
        // The document holds display text, so the score has its decimal comma here, where the
        // workbook has the number 612.5.
        QCOMPARE(rows[1][2]["text"].toString(), QString("612,5"));
        // Candidate 200 has no score, and its cell is there but empty.
        QCOMPARE(rows[2][2]["text"].toString(), QString());
        // A control character cannot be carried by the document and is dropped.
        QCOMPARE(rows[3][1]["text"].toString(), QString("Av. Sete"));
        QCOMPARE(rows[3][0]["text"].toString(), QString("ŁUKASZ € MÜLLER"));
    }

    void documentLayout_data()
    {
        // The last column is an upper bound for the table's font size, not the exact size: the
        // test accepts from 6 points up to it.
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("largestPoints");
        QTest::newRow("narrow table on portrait pages") << 3 << false << 11.0;
        QTest::newRow("wide table on landscape pages") << 20 << true << 10.0;
        QTest::newRow("every column of the search") << 34 << true << 7.0;
    }

    // A wide table goes on landscape pages with a smaller font, spans the
    // text width in fixed columns and repeats its heading row on every page;
    // the title keeps its text and size.
    void documentLayout()
    {
        SKIP_WITHOUT_LINUX_READERS();
        QFETCH(int, columns);
        QFETCH(bool, landscape);
        QFETCH(double, largestPoints);
        ExportColumns chosen;
        // The result has nine fields, so wider tables repeat them: column 9 shows field 0 again,
        // and column 20 field 2. The numbered headings keep the columns apart.
        for (int i = 0; i < columns; ++i)
            chosen.append({QStringLiteral("COLUNA_%1").arg(i), i % result->fieldCount()});
        const QString file = target("largo.DOCX");
        writeDocument(*rows(), chosen, file, "Lista de 2012");

        const QJsonObject doc = readBack(layoutReader, file).object();
        QCOMPARE(doc["landscape"].toBool(), landscape);
        QVERIFY(doc["fixed"].toBool());
        // Both are in twentieths of a point; the reader divides the page's measures by 635 to
        // bring them to that unit.
        const int textWidth = doc["textWidth"].toInt(), tableWidth = doc["tableWidth"].toInt();
        // Column widths are whole units, so sharing out the text width may lose less than one unit
        // for each column. With 20 columns the table may be up to 19 units narrower than the text,
        // and never wider.
        QVERIFY2(tableWidth <= textWidth && tableWidth > textWidth - columns, qPrintable(QString::number(tableWidth)));
        int grid = 0;
        // With a fixed layout the grid gives the column widths, so their sum has to be the table
        // width declared.
        for (const auto &w : doc["grid"].toArray())
            grid += w.toInt();
        QCOMPARE(grid, tableWidth);
        QCOMPARE(doc["grid"].toArray().size(), columns);
        // The reader looks at the first two rows: the heading is marked to repeat, and the first
        // row of values must not be.
        QCOMPARE(doc["headerRepeated"].toArray(), (QJsonArray{true, false}));
        const double points = doc["tablePoints"].toDouble();
        // A missing font size reads as 0 and fails the lower bound.
        QVERIFY2(points >= 6 && points <= largestPoints, qPrintable(QString::number(points)));
        QCOMPARE(doc["title"].toString(), QString("Lista de 2012"));
        // Word processors refuse the zip64 extension in a small package.
        QCOMPARE(doc["zip64"].toArray(), QJsonArray());
        // The title has a size of its own and does not shrink with the table's font.
        QCOMPARE(doc["titlePoints"].toDouble(), 12.0);
    }

    // The sheet takes the listing's name as far as the spreadsheet allows one.
    void workbookSheetName_data()
    {
        // The second column is the exact sheet name expected. In the row of refused characters
        // each one is replaced by a hyphen and the space stays: slash, colon and opening bracket
        // first, then the closing bracket, asterisk, question mark and backslash give the four
        // hyphens at the end.
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("a listing's title") << "Todas as unidades todos os anos" << "Todas as unidades todos os anos";
        QTest::newRow("characters a sheet name refuses") << "A/B: [1]*?\\" << "A-B- -1----";
        // 40 characters are cut to the 31 that a sheet name may have.
        QTest::newRow("longer than 31") << QString(40, u'x') << QString(31, u'x');
        QTest::newRow("apostrophes at either end") << "'Norte'" << "Norte";
        // Two spaces count as no name, and a fixed one takes their place.
        QTest::newRow("blank") << "  " << "Certificados";
    }

    void workbookSheetName()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, sheet);
        SKIP_WITHOUT_LINUX_READERS();
        const QString file = target("nome.XLSX");
        // A single column is enough, since the test looks at the sheet's name alone.
        writeWorkbook(*rows(), columnsOf(*result, {"ANO"}), file, wanted);
        QCOMPARE(readBack(workbookReader, file)["sheets"].toArray(), QJsonArray{sheet});
    }

    // A date the spreadsheet cannot hold (before 1900) stays the text the
    // desk shows; a date with a time of day shows the time too.
    void workbookDatesOutsideTheCalendar()
    {
        SKIP_WITHOUT_LINUX_READERS();
        // One day before 1 January 1900, where the spreadsheet's calendar starts, so it is the
        // nearest date that must stay text.
        addCandidate("400", "ANTIGO", QVariant(), QVariant(), QDateTime(QDate(1899, 12, 31), QTime(0, 0)), QVariant());
        // The time is not midnight, which is what calls for the longer cell format checked at the
        // end.
        addCandidate("500", "COM HORA", QVariant(), QVariant(), QDateTime(QDate(2012, 3, 7), QTime(14, 30, 5)), QVariant());
        openResult();
        const QString file = target("datas.XLSX");
        writeWorkbook(*rows(), columnsOf(*result, {"NUM_INSCRICAO", "DT_NASC"}), file, "Lista");
        const QJsonArray rows = readBack(workbookReader, file)["rows"].toArray();
        // The heading, the three candidates of init() and the two added here; 400 is therefore at
        // index 4 and 500 at index 5.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[4][0]["value"].toString(), QString("400"));
        QVERIFY(!rows[4][1]["date"].toBool());
        QCOMPARE(rows[4][1]["value"].toString(), QString("31/12/1899"));
        QVERIFY(rows[5][1]["date"].toBool());
        QCOMPARE(rows[5][1]["value"].toString(), QString("2012-03-07T14:30:05"));
        QCOMPARE(rows[5][1]["format"].toString(), QString("dd/mm/yyyy hh:mm:ss"));
    }

    void emptyResultWritesHeadingsOnly_data()
    {
        addFormatRows();
    }

    void emptyResultWritesHeadingsOnly()
    {
        SKIP_WITHOUT_LINUX_READERS();
        QFETCH(int, format);
        // The candidates are all of 2012, so this year matches none. The dataset still knows its
        // fields from the statement, and columnsOf() can build the columns without a row.
        openResult("1999");
        const ExportColumns columns = columnsOf(*result, {"ANO", "CPF"});
        // The list is indexed by the format number, in the order of addFormatRows().
        const QString file = target(QStringList{"vazio.CSV", "vazio.XLSX", "vazio.DOCX"}.at(format));
        switch (format) {
        case 0: {
            writeDelimitedText(*rows(), columns, file, ";");
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The heading line is ended like any other line, even when nothing follows it.
            QCOMPARE(f.readAll(), QByteArray("ANO;CPF\r\n"));
            break;
        }
        case 1: {
            writeWorkbook(*rows(), columns, file, "Lista");
            const QJsonArray sheet = readBack(workbookReader, file)["rows"].toArray();
            // One row, the heading, and no empty row after it.
            QCOMPARE(sheet.size(), 1);
            QCOMPARE(sheet[0][1]["value"].toString(), QString("CPF"));
            break;
        }
        case 2: {
            writeDocument(*rows(), columns, file, "t");
            const QJsonObject doc = readBack(documentReader, file).object();
            QCOMPARE(doc["paragraphs"].toArray()[0].toString(), QString("t"));
            // The table exists with its heading row alone; the reader would have failed without a
            // table.
            QCOMPARE(doc["rows"].toArray().size(), 1);
            QCOMPARE(doc["rows"].toArray()[0][0]["text"].toString(), QString("ANO"));
            break;
        }
        }
    }

    void unwritableTargetLeavesNothing_data()
    {
        addFormatRows();
    }

    // A target whose folder is a file cannot be created: the message names it.
    void unwritableTargetLeavesNothing()
    {
        QFETCH(int, format);
        // An ordinary file stands where the target's folder should be. Nothing can be created
        // below it whatever the user's rights, so this also works for a user whom file permissions
        // do not stop.
        QFile blocker(target("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = target("blocker/lista.out");
        const ExportColumns columns = columnsOf(*result, {"ANO"});
        // Taken after the blocker is made, so a difference at the end can come from the export
        // alone.
        const QStringList before = folderEntries(dir.path());
        try {
            writeFormat(format, columns, file);
            // Reached when the writer returned without an exception.
            QFAIL("the export did not fail");
        } catch (const ExportError &e) {
            QVERIFY2(e.message().startsWith("Não foi possível gravar o arquivo " + file), qPrintable(e.message()));
            // The system's reason stands on a line of its own, after "Erro:".
            QVERIFY(e.message().contains("\nErro: "));
        }
        // Nothing was added next to the blocker either, such as a temporary file.
        QCOMPARE(folderEntries(dir.path()), before);
    }

    void readOnlyTargetIsRefused_data()
    {
        addFormatRows();
    }

    // An existing file its user may not write is refused before anything is
    // written, by every format alike, with the message naming it.
    void readOnlyTargetIsRefused()
    {
        QFETCH(int, format);
        // A folder of its own, so that the listing at the end has the target and nothing else.
        QTemporaryDir out;
        // The earlier file is written before it is made unwritable, and its known contents are
        // compared after the export.
        const QString file = writeEarlierFile(out.filePath(QStringList{"lista.CSV", "lista.XLSX", "lista.DOCX"}.at(format)));
        const ReadOnlyFile locked(file);
        if (!locked.held())
            QSKIP("the file system cannot make the file unwritable for this user");

        // Stays empty when no exception comes, and the comparison below then fails, so no separate
        // check is needed.
        QString message;
        try {
            writeFormat(format, columnsOf(*result, {"ANO", "CPF"}), file);
        } catch (const ExportError &e) {
            message = e.message();
        }
        // The whole message is compared, including the system's text for EACCES, so the three
        // formats must word the refusal alike.
        QCOMPARE(message, cannotWriteMessage(file, systemReason(EACCES)));
        QCOMPARE(contentsOf(file), earlierContents);
        QCOMPARE(folderEntries(out.path()), QStringList{QFileInfo(file).fileName()});
    }

    void databaseIsNeverATarget_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        // Three file names by three formats, nine rows. The empty suffix is the database file
        // itself.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QTest::addRow("text over the database%s", suffix) << 0 << suffix;
            QTest::addRow("workbook over the database%s", suffix) << 1 << suffix;
            QTest::addRow("document over the database%s", suffix) << 2 << suffix;
        }
    }

    // The database the rows come from, or a journal of it (there or not
    // yet), is refused as a target, also through a link to it.
    void databaseIsNeverATarget()
    {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        const QString database = conn->database().databaseName();
        // A hash of the whole file, so a change of even one byte shows.
        const auto fingerprint = [&] {
            QFile f(database);
            return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                               : QByteArray();
        };
        const QByteArray before = fingerprint();
        // For "-wal" and "-shm" this is the name of a journal; the refusal must come from the
        // name, as the file may not exist.
        QStringList targets{database + suffix};
#ifndef Q_OS_WIN  // a link there is a shortcut file, not the file itself
        if (suffix.isEmpty()) {
            targets << dir.filePath("atalho.db");
            // The folder is shared by the run and three data rows come through here, so a link
            // from the previous row may be left, and link() fails when the name is taken. Removing
            // it takes away the link, not the database.
            QFile::remove(targets.last());
            QVERIFY(QFile::link(database, targets.last()));
        }
#endif
        for (const QString &file : targets) {
            QString message;
            try {
                writeFormat(format, columnsOf(*result, {"ANO"}), file);
            } catch (const ExportError &e) {
                message = e.message();
            }
            // Database, journal and link are refused with the same words; for the link the message
            // names the path given, not the file it leads to.
            QCOMPARE(message, cannotWriteMessage(file, "o arquivo é o banco de dados."));
        }
        QCOMPARE(fingerprint(), before);
        // The contents are also read through the engine: the search still runs and finds its three
        // rows.
        openResult();
        QCOMPARE(result->rowCount(), 3);
    }

    // A text a spreadsheet would take for a formula stays text: after an
    // apostrophe in the text file, a string cell in the workbook. Numbers,
    // negative ones too, are not touched.
    void formulaLikeTextStaysText()
    {
        SKIP_WITHOUT_LINUX_READERS();
        // Four names start with one of the signs readAsFormula() looks for; the last has its "="
        // inside and must be left alone.
        const QStringList names{"=HYPERLINK(\"http://x.example\")", "+55 91 3222", "-2+3", "@SUM(A1)", "MARIA = JOSÉ"};
        // They become candidates 400 to 404. The third also gets a negative score, to set a number
        // that starts with a minus beside a text that does.
        for (int i = 0; i < names.size(); ++i)
            addCandidate(QString::number(400 + i), names[i], QVariant(), i == 2 ? QVariant(-5.5) : QVariant(),
                         QVariant(), QVariant());
        openResult();
        const ExportColumns columns = columnsOf(*result, {"NOME_INTERESSADO", "NOTA_1"});

        const QString text = target("formulas.CSV");
        writeDelimitedText(*rows(), columns, text, ";");
        QFile written(text);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Split at LF, so each line keeps its CR, which the expected values therefore include.
        const QList<QByteArray> lines = written.readAll().split('\n');
        QCOMPARE(lines.mid(4, 5), (QList<QByteArray>{"'=HYPERLINK(\"http://x.example\");\r", "'+55 91 3222;\r",
                                                     "'-2+3;-5,5\r", "'@SUM(A1);\r", "MARIA = JOS\xC9;\r"}));

        const QString book = target("formulas.XLSX");
        writeWorkbook(*rows(), columns, book, "Lista");
        const QJsonArray rows = readBack(workbookReader, book)["rows"].toArray();
        for (int i = 0; i < names.size(); ++i) {
            // The workbook needs no apostrophe: the text comes back exactly as stored, and the
            // type "s" below shows a string cell and not a formula.
            QCOMPARE(rows[4 + i][0]["value"].toString(), names[i]);
            QCOMPARE(rows[4 + i][0]["type"].toString(), QString("s"));
        }
        // Row 4 + 2, the third added name, whose score stays a number.
        QCOMPARE(rows[6][1]["value"].toDouble(), -5.5);
    }

    // A value the engine holds as text that is not valid UTF-8 comes out of
    // the text file as Qt decodes it ('?' for each broken sequence), beside
    // the row's other values and with a formula's apostrophe, as any other row.
    void brokenUtf8InTheTextFile()
    {
        // The bytes are cast to text inside SQLite, since a bound QString would be encoded as
        // valid UTF-8 and the broken sequence could not be stored that way.
        exec(conn->name(), "UPDATE ENEM_CERTIFICADO SET NOME_INTERESSADO = CAST(X'3D4A4F53C9204D41' AS TEXT) "
                           "WHERE NUM_INSCRICAO = '200'");
        openResult();
        const QString file = target("lista.CSV");
        QCOMPARE(writeDelimitedText(*rows(), columnsOf(*result, {"NUM_INSCRICAO", "NOME_INTERESSADO", "SIGLA"}), file, ";"), 3);
        QCOMPARE(contentsOf(file).split('\n').value(2), QByteArray("200;'=JOS? MA;Campus Tucuru\xED\r"));
    }

    // A workbook cell holds at most 32767 characters: the export fails after
    // the first rows, and the file already under that name is untouched.
    void failedWorkbookKeepsExistingFile()
    {
        // 40000 characters are over the cell's limit, and 400 sorts last, so three rows are
        // accepted before the export fails.
        addCandidate("400", QString(40000, u'x'), QVariant(), QVariant(), QVariant(), QVariant());
        openResult();
        QTemporaryDir out;
        const QString file = writeEarlierFile(out.filePath("lista.XLSX"));

        QVERIFY_THROWS_EXCEPTION(ExportError, writeWorkbook(*rows(), columnsOf(*result, {"NOME_INTERESSADO"}), file, "Lista"));
        QCOMPARE(contentsOf(file), earlierContents);
        // The earlier file is the only entry, so the temporary file of the failed export was
        // removed.
        QCOMPARE(folderEntries(out.path()), QStringList{"lista.XLSX"});
    }

    void writeFailureKeepsExistingFile_data()
    {
        addFormatRows();
    }

    // Past a file size limit every format fails with the system's reason,
    // and the file already under the name stays as it was.
    void writeFailureKeepsExistingFile()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no file size limit for a process");
#else
        QFETCH(int, format);
        // One transaction around the inserts, because SQLite would otherwise commit each of the
        // 2000 rows by itself, which takes far longer.
        exec(conn->name(), "BEGIN");
        // The multiplications scatter the digits from row to row. Workbook and document are
        // compressed packages, and 2000 nearly equal rows could shrink below the limit set further
        // down. For i = 1 the CPF is "00000104729", for i = 2 "00000209458".
        for (int i = 0; i < 2000; ++i)
            addCandidate(QString::number(1000 + i), QStringLiteral("CANDIDATO %1 DA SILVA").arg(i * 7919 % 100003),
                         QStringLiteral("%1").arg(i * 104729 % 99999999999LL, 11, 10, QLatin1Char('0')),
                         400 + i % 500 + 0.5, QVariant(), QStringLiteral("Rua %1, casa %2").arg(i * 31 % 977).arg(i));
        exec(conn->name(), "COMMIT");
        openResult();

        QTemporaryDir out;
        // Written before the limit is lowered, which would apply to this file as well.
        const QString file = writeEarlierFile(out.filePath(QStringList{"lista.CSV", "lista.XLSX", "lista.DOCX"}.at(format)));

        const ExportColumns columns = columnsOf(*result, {"NUM_INSCRICAO", "NOME_INTERESSADO", "CPF", "NOTA_1", "ENDERECO"});
        QString message;
        try {
            // 20480 bytes for any file this process writes. The object lives inside the try block,
            // so the limit is lifted while the exception unwinds, before the checks below run.
            const FileSizeLimit limit(20 * 1024);
            writeFormat(format, columns, file);
        } catch (const ExportError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith("Não foi possível gravar o arquivo " + file), qPrintable(message));
        // The reason is taken from the system's own table, so the test does not depend on the
        // language of its messages.
        QVERIFY2(message.endsWith("\nErro: " + QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QCOMPARE(contentsOf(file), earlierContents);
        // The folder holds the earlier file alone: the part written up to the limit is gone.
        QCOMPARE(folderEntries(out.path()), QStringList{QFileInfo(file).fileName()});
#endif
    }

    void utf8WritesWhatTheTextWrites_data()
    {
        // Each row is a string of bytes as the engine might hand it over, valid or not. The
        // writers' byte path must give the same result as decoding with QString::fromUtf8() first.
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("plain") << QByteArray("RUA DAS ACACIAS, 12");
        QTest::newRow("accents and capitals") << QByteArray("JOSÉ DA CONCEIÇÃO ÂNGELA çé");
        // Apart from the first letter, which it lacks, these are characters that Windows-1252 has
        // and Latin-1 does not, so bytes cannot just be taken over as Latin-1.
        QTest::newRow("outside Latin-1") << QByteArray("ŁUKASZ € MÜLLER “aspas” – Œ");
        // Four bytes each in UTF-8 and two units each in a QString, so this is where counting
        // bytes, units or characters would give different widths.
        QTest::newRow("outside the first plane") << QByteArray("ANA \xF0\x9F\x98\x80 \xF0\x90\x90\x80 SILVA");
        // CR LF, a lone CR and a lone LF stand in one value, beside a tab and controls, the last
        // of them at the very end.
        QTest::newRow("breaks, tabs and controls") << QByteArray("Rua A\r\nBloco 2\rCasa\n\tfundos\x01\x1F fim\n\x02");
        // Ten bytes repeated 200 times: no run of plain characters is longer than one, so a path
        // that copies whole runs has to stop and start again all along the 2000 bytes.
        QTest::newRow("each character between tabs") << QByteArray("\ta\tb\tc\t\xC3\xA9\t").repeated(200);
        QTest::newRow("XML specials") << QByteArray("<a href=\"x\">&amp;</a> 'b'");
        // The literal is cut into pieces because a hex escape takes every hex digit that follows:
        // written in one piece, the "b" after \x81 would become part of the number.
        QTest::newRow("C1 controls and non-characters") << QByteArray("a\xC2\x81" "b\xC2\x9D" "c\xEF\xBF\xBE" "d\xEF\xBF\xBF" "e");
        // One mark opens the text and another stands inside it. A decoder may take the first for a
        // signature and the second for a character, so both places are tried.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFTEXTO \xEF\xBB\xBF");
        QTest::newRow("not UTF-8") << QByteArray("JOS\xC9 \xE9t\xE9 \xFF");
        // Sequences longer than their character needs, then one that ends before its last byte, at
        // the very end of the value.
        QTest::newRow("overlong and cut short") << QByteArray("A\xC0\xAF B\xE0\x80\xAF C\xE2\x82");
        // A surrogate has no valid UTF-8 form, though its three bytes look like one.
        QTest::newRow("an encoded surrogate") << QByteArray("X\xED\xA0\x80Y");
        // The view of an empty array, which must add nothing.
        QTest::newRow("empty") << QByteArray();
    }

    // The writers take the engine's UTF-8 as it is; the text file, the
    // document's cells and the workbook's widths come out as from a string.
    void utf8WritesWhatTheTextWrites()
    {
        QFETCH(QByteArray, utf8);
        // The reference for the comparisons below: broken sequences are replaced as Qt replaces
        // them.
        const QString text = QString::fromUtf8(utf8);
        // The buffer starts with something in it, which shows that the function appends and leaves
        // earlier bytes alone. The run buffers below start filled for the same reason.
        QByteArray encoded = "x;";
        appendWindows1252(encoded, utf8);
        QCOMPARE(encoded, "x;" + encodeWindows1252(text));
        QByteArray fromBytes = "<w:r>", fromText = "<w:r>";
        appendRunContent(fromBytes, QByteArrayView(utf8));
        appendRunContent(fromText, QStringView(text));
        QCOMPARE(fromBytes, fromText);
        // Heading and value widths are calculated differently, so both are compared.
        for (const bool heading : {false, true})
            QCOMPARE(workbookColumnWidth(QByteArrayView(utf8), heading), workbookColumnWidth(QStringView(text), heading));
        // A whole row, the cell between two others, as the cells one by one.
        const QByteArray cellStart = "<w:tc>";
        // The tested value stands between a filled and an empty cell, so a mistake at its end
        // would also spoil the neighbour.
        const QByteArrayView cells[] = {"x", utf8, ""};
        QByteArray row, byCell;
        appendTableRow(row, cellStart, cells);
        appendTableRowStart(byCell, false);
        for (const QString &cell : {QString("x"), text, QString()})
            appendTableCell(byCell, cellStart, cell, false);
        appendTableRowEnd(byCell);
        QCOMPARE(row, byCell);
    }

    void firstOpening()
    {
        TfExport window;
        // Set before the window opens, since the name box is filled at the opening.
        window.setSuggestedName("certificados-campus-norte-2012");
        whileOpen(window, result.get(), [&] {
            // The name is joined to the remembered start folder and shown with the system's
            // separators, without an extension.
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(),
                     QDir::toNativeSeparators(QDir(startFolder("exportacao")).filePath("certificados-campus-norte-2012")));
            // The fields in the order of the statement's SELECT list.
            QCOMPARE(itemTexts(child<QListWidget>(&window, "lbOrigem")),
                     (QStringList{"ANO", "NUM_INSCRICAO", "NOME_INTERESSADO", "CPF", "SIGLA", "NOTA_1", "ANO_1",
                                  "DT_NASC", "ENDERECO"}));
            // No column has been chosen yet, so there is nothing to export and nothing to take
            // back.
            QVERIFY(!child<QPushButton>(&window, "btOk")->isEnabled());
            QVERIFY(!child<QPushButton>(&window, "btExcluir")->isEnabled());
            QVERIFY(child<QToolButton>(&window, "BtnBuscaArquivo")->isVisible());
            // A visible separator with a hidden ckNovoDst is the layout of the text format, which
            // is therefore the choice the window starts with.
            QVERIFY(child<QLineEdit>(&window, "EditSeparador")->isVisible());
            QVERIFY(!child<QCheckBox>(&window, "ckNovoDst")->isVisible());
        });

        // A search whose rows the dataset does not hold lists the columns of
        // its statement, and its export reads the engine.
        result->close();
        whileOpen(window, result.get(), [&] {
            QCOMPARE(child<QListWidget>(&window, "lbOrigem")->count(), 9);
            // No extension is typed: the file read below shows that the window added ".CSV".
            child<QLineEdit>(&window, "edNomDst")->setText(target("fechada"));
            select(child<QListWidget>(&window, "lbOrigem"), {"NUM_INSCRICAO"});
            child<QPushButton>(&window, "btIncluir")->click();
            child<QPushButton>(&window, "btOk")->click();
        });
        QFile written(target("fechada.CSV"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The three candidates are there although the dataset was closed, so the rows came from
        // the database.
        QCOMPARE(written.readAll(), QByteArray("NUM_INSCRICAO\r\n100\r\n200\r\n300\r\n"));

        // Before any search there is no statement: no columns, nothing to export.
        Dataset none(conn->name());
        whileOpen(window, &none, [&] {
            QCOMPARE(child<QListWidget>(&window, "lbOrigem")->count(), 0);
            // With both lists empty, neither a move nor an export is offered.
            QVERIFY(!child<QPushButton>(&window, "btIncluir")->isEnabled());
            QVERIFY(!child<QPushButton>(&window, "btOk")->isEnabled());
        });
    }

    // Each row gives the state to prepare, the button to press, and what the chosen list and the
    // selection must be afterwards. The names in chosenFirst are selected together and moved by
    // one click on btIncluir, so they arrive in reverse of the available list's order.
    void moves_data()
    {
        QTest::addColumn<QStringList>("chosenFirst");  // moved with ">>" then "<" before the step, empty for none
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("exported");
        QTest::addColumn<QString>("selectedAfter");   // in the list the move took from

        const QStringList none;
        // Selected from top to bottom as ANO, NOME_INTERESSADO, CPF, they arrive as CPF,
        // NOME_INTERESSADO, ANO. Of those left, NUM_INSCRICAO is now first, where ANO was, and
        // gets the selection.
        QTest::newRow("several selected arrive in reverse")
            << none << QStringList{"ANO", "NOME_INTERESSADO", "CPF"} << "btIncluir"
            << QStringList{"CPF", "NOME_INTERESSADO", "ANO"} << "NUM_INSCRICAO";
        // The click changes neither list but still leaves the first item selected.
        QTest::newRow("nothing selected moves nothing")
            << none << none << "btIncluir" << none << "ANO";
        // ENDERECO was at index 8; once it is gone index 8 does not exist, and the selection falls
        // back to index 7, DT_NASC.
        QTest::newRow("moving the last item selects the new last")
            << none << QStringList{"ENDERECO"} << "btIncluir" << QStringList{"ENDERECO"} << "DT_NASC";
        // Unlike a move of selected items, this one does not reverse. The list it took from is
        // empty, so nothing can be selected in it.
        QTest::newRow("include all keeps the order")
            << none << none << "btIncluirTodos"
            << QStringList{"ANO", "NUM_INSCRICAO", "NOME_INTERESSADO", "CPF", "SIGLA", "NOTA_1", "ANO_1", "DT_NASC",
                           "ENDERECO"}
            << "";
        // The preparation leaves CPF, ANO in the chosen list. CPF goes back, ANO takes its place
        // and the selection, and CPF joins the available list at the end instead of its old
        // position.
        QTest::newRow("exclude returns to the end of the available list")
            << QStringList{"CPF", "ANO"} << QStringList{"CPF"} << "btExcluir" << QStringList{"ANO"} << "ANO";
        QTest::newRow("exclude all")
            << QStringList{"CPF", "ANO"} << none << "btExcluirTodos" << none << "";
    }

    void moves()
    {
        QFETCH(QStringList, chosenFirst);
        QFETCH(QStringList, selected);
        QFETCH(QString, button);
        QFETCH(QStringList, exported);
        QFETCH(QString, selectedAfter);

        TfExport window;
        whileOpen(window, result.get(), [&] {
            auto *available = child<QListWidget>(&window, "lbOrigem");
            auto *chosen = child<QListWidget>(&window, "lbDestino");
            if (!chosenFirst.isEmpty()) {
                // The order of the names does not matter here: the move follows the list, so CPF
                // and ANO arrive as CPF, ANO either way.
                select(available, chosenFirst);
                child<QPushButton>(&window, "btIncluir")->click();
            }
            // The prefix covers both btExcluir and btExcluirTodos, whose source is the chosen
            // list.
            const bool fromChosen = button.startsWith("btExcluir");
            select(fromChosen ? chosen : available, selected);
            // Read after the preparation and before the click, so the columns already chosen are
            // not in it.
            const QStringList availableBefore = itemTexts(available);
            child<QPushButton>(&window, qPrintable(button))->click();

            QCOMPARE(itemTexts(chosen), exported);
            QListWidget *source = fromChosen ? chosen : available;
            const QList<QListWidgetItem *> now = source->selectedItems();
            // An empty name stands for no selection, as in the rows that empty the source list.
            QCOMPARE(now.isEmpty() ? QString() : now.first()->text(), selectedAfter);
            QVERIFY(now.size() <= 1);
            if (button == "btExcluirTodos")  // reversed, after what was there
                QCOMPARE(itemTexts(available), availableBefore + QStringList({"ANO", "CPF"}));
            if (button == "btExcluir")
                QCOMPARE(itemTexts(available).last(), QString("CPF"));
            // The buttons follow the lists: something chosen allows the export and the way back,
            // something available allows including everything.
            const bool any = chosen->count() > 0;
            QCOMPARE(child<QPushButton>(&window, "btOk")->isEnabled(), any);
            QCOMPARE(child<QPushButton>(&window, "btExcluirTodos")->isEnabled(), any);
            QCOMPARE(child<QPushButton>(&window, "btIncluirTodos")->isEnabled(), available->count() > 0);
        });
    }

    void targetLayout_data()
    {
        // The layout must depend on the format chosen last and not on the one before it, which is
        // why the test clicks through the others first.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("nameLabel");
        QTest::addColumn<QString>("newContainer");  // empty: hidden
        QTest::addColumn<bool>("fileChoice");
        QTest::addColumn<bool>("separator");
        QTest::addColumn<QString>("note");
        QTest::newRow("workbook") << "rbExcel" << "Nome do Arquivo:" << "Nova pasta" << true << false
                                  << "Microsoft Excel (Somente para computadores que possuem o Excel instalado)";
        QTest::newRow("text") << "rbTexto" << "Nome do Arquivo:" << "" << true << true
                              << "Texto CSV (Pode ser aberto com brOffice.org Calc, bloco de notas, etc.)";
        // For the document the name box holds a title, so the button that looks for a file is
        // hidden; its file is asked for after OK.
        QTest::newRow("document") << "rbWord" << "Titulo:" << "Novo Documento" << false << false
                                  << "Microsoft Word (Somente para computadores que possuem o Word instalado)";
    }

    void targetLayout()
    {
        QFETCH(QString, radio);
        QFETCH(QString, nameLabel);
        QFETCH(QString, newContainer);
        QFETCH(bool, fileChoice);
        QFETCH(bool, separator);
        QFETCH(QString, note);

        TfExport window;
        whileOpen(window, result.get(), [&] {
            child<QRadioButton>(&window, "rbWord")->click();  // away from the start choice first
            child<QRadioButton>(&window, "rbExcel")->click();
            child<QRadioButton>(&window, qPrintable(radio))->click();
            QCOMPARE(child<QLabel>(&window, "lblNome")->text(), nameLabel);
            QCOMPARE(child<QCheckBox>(&window, "ckNovoDst")->isVisible(), !newContainer.isEmpty());
            // The text of the box is compared only where it is shown; the text format has none to
            // expect.
            if (!newContainer.isEmpty())
                QCOMPARE(child<QCheckBox>(&window, "ckNovoDst")->text(), newContainer);
            QCOMPARE(child<QToolButton>(&window, "BtnBuscaArquivo")->isVisible(), fileChoice);
            // The box and its label have to appear and disappear together.
            QCOMPARE(child<QLineEdit>(&window, "EditSeparador")->isVisible(), separator);
            QCOMPARE(child<QLabel>(&window, "lblSeparador")->isVisible(), separator);
            QCOMPARE(child<QLabel>(&window, "lblNota")->text(), note);
        });
    }

    void okWritesTheChosenTarget_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("extension");
        // The document is not in this table because its file comes from a save dialog, which has a
        // test of its own.
        QTest::newRow("text") << "rbTexto" << ".CSV";
        QTest::newRow("workbook") << "rbExcel" << ".XLSX";
    }

    // The file goes under the name box's text with the target's extension,
    // and a box names it with the number of rows written.
    void okWritesTheChosenTarget()
    {
        SKIP_WITHOUT_LINUX_READERS();
        QFETCH(QString, radio);
        QFETCH(QString, extension);

        TfExport window;
        // The title names the workbook's sheet, checked at the end; the text file has no place for
        // it.
        window.setListingTitle("Campus Norte 2012");
        const QString base = target("saida");
        const QString file = base + extension;
        whileOpen(window, result.get(), [&] {
            child<QRadioButton>(&window, qPrintable(radio))->click();
            child<QLineEdit>(&window, "edNomDst")->setText(base);
            // Moved one at a time to get the order CPF, ANO. A single move of both would give the
            // same order by reversal, and the file would not tell the two apart.
            select(child<QListWidget>(&window, "lbOrigem"), {"CPF"});
            child<QPushButton>(&window, "btIncluir")->click();
            select(child<QListWidget>(&window, "lbOrigem"), {"ANO"});
            child<QPushButton>(&window, "btIncluir")->click();
            child<QPushButton>(&window, "btOk")->click();
            // OK closes the window itself, so whileOpen() has nothing left to reject and the
            // result below is Accepted.
            QVERIFY(!window.isVisible());
        });

        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(QFile::exists(file));
        // The list has one entry, so the notice was shown once and no other box came with it.
        QCOMPARE(prompter->texts(), QStringList{"O ARQUIVO: " + QDir::toNativeSeparators(file)
                                                + " FOI CRIADO COM SUCESSO.\n3 LINHAS EXPORTADAS."});
        if (radio == "rbTexto") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The heading and the first candidate are enough to see the chosen column order and
            // the default separator.
            QVERIFY(f.readAll().startsWith("CPF;ANO\r\n01234567890;2012\r\n"));
        }
        if (radio == "rbExcel")  // the sheet is named after the listing
            QCOMPARE(readBack(workbookReader, file)["sheets"].toArray(), QJsonArray{"Campus Norte 2012"});
    }

    // The document goes where the save dialog says, and its first line is
    // the title as typed (the listing's title until one is typed); the name
    // box shows the title for the document and the file name for the others.
    void documentTakesTheTitleAndTheChosenFile()
    {
        SKIP_WITHOUT_LINUX_READERS();
        // Declared before the window, whose opener writes into it.
        QStringList opened;
        TfExport window;
        window.setDocumentOpener(std::make_unique<RecordingOpener>(&opened));
        window.setListingTitle("Campus Norte 2012");
        window.setSuggestedName("certificados-campus-norte-2012");
        QTemporaryDir elsewhere;
        // In another folder and under another name than the box offers, so the file's place can
        // come from the dialog alone. The accents go through the path as well.
        const QString chosen = elsewhere.filePath("relação.docx");
        // Queued before the window opens: the click on OK below asks for a file at once, and this
        // is the answer it gets.
        prompter->fileAnswers.enqueue(chosen);
        QString offeredFile;
        whileOpen(window, result.get(), [&] {
            auto *name = child<QLineEdit>(&window, "edNomDst");
            offeredFile = name->text();
            child<QRadioButton>(&window, "rbWord")->click();
            QCOMPARE(name->text(), QString("Campus Norte 2012"));
            // From here the box goes document, workbook, document. The typed title and the file
            // name must be kept apart, each coming back with its format.
            name->setText("Relação dos certificados de 2012");
            child<QRadioButton>(&window, "rbExcel")->click();
            QCOMPARE(name->text(), offeredFile);
            child<QRadioButton>(&window, "rbWord")->click();
            QCOMPARE(name->text(), QString("Relação dos certificados de 2012"));
            child<QPushButton>(&window, "btIncluirTodos")->click();
            child<QPushButton>(&window, "btOk")->click();
        });

        // The save dialog comes first and the notice after it, so the dialog is at index 0.
        QCOMPARE(prompter->shown.value(0).kind, QString("save"));
        // The suggestion is the file name the box offered for the other formats, not the title,
        // with the document's extension added.
        QCOMPARE(prompter->shown.value(0).suggestedName, QDir::fromNativeSeparators(offeredFile) + ".docx");
        // The opener was called once, with the file the dialog gave.
        QCOMPARE(opened, QStringList{QDir::toNativeSeparators(chosen)});
        QCOMPARE(prompter->lastText(),
                 "O ARQUIVO: " + QDir::toNativeSeparators(chosen) + " FOI CRIADO COM SUCESSO.\n3 LINHAS EXPORTADAS.");
        const QJsonObject doc = readBack(documentReader, chosen).object();
        QCOMPARE(doc["paragraphs"].toArray()[0].toString(), QString("Relação dos certificados de 2012"));
        QCOMPARE(doc["rows"].toArray().size(), 4);
        // A title must not be taken for a relative file name, which would leave a document in the
        // working folder.
        QCOMPARE(folderEntries(QDir::currentPath()).filter(".DOCX", Qt::CaseInsensitive), QStringList());

        // Cancelling the save dialog writes nothing and leaves the window open.
        prompter->clear();
        // No answer is queued this time, which the prompter treats as a cancelled dialog.
        // whileOpen() closes the window after the check.
        whileOpen(window, result.get(), [&] {
            child<QPushButton>(&window, "btIncluirTodos")->click();
            child<QPushButton>(&window, "btOk")->click();
            QVERIFY(window.isVisible());
        });
        // The save dialog and nothing else: no notice follows a cancelled export.
        QCOMPARE(prompter->shown.size(), 1);
        // Still the one file of the first export.
        QCOMPARE(opened.size(), 1);
    }

    void failureIsReportedAndClosesTheWindow_data()
    {
        // openerAnswers matters for the document alone. The first three rows fail before there is
        // a file; in the last the file exists and just opening it fails.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("openerAnswers");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("written");
        QTest::newRow("text file cannot be created")
            << "rbTexto" << true << "error" << "Não foi possível gravar o arquivo" << false;
        QTest::newRow("workbook cannot be created")
            << "rbExcel" << true << "error" << "Não foi possível gravar o arquivo" << false;
        QTest::newRow("document cannot be created")
            << "rbWord" << true << "error" << "Não foi possível gravar o arquivo" << false;
        // The document was written: a notice with its place, not an error.
        QTest::newRow("no word processor")
            << "rbWord" << false << "notice"
            << "O ARQUIVO: %1 FOI CRIADO COM SUCESSO.\n3 LINHAS EXPORTADAS.\n"
               "Nenhum processador de textos pôde abri-lo neste computador."
            << true;
    }

    void failureIsReportedAndClosesTheWindow()
    {
        QFETCH(QString, radio);
        QFETCH(bool, openerAnswers);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, written);

        QStringList opened;
        TfExport window;
        window.setDocumentOpener(std::make_unique<RecordingOpener>(&opened, openerAnswers));
        // A file in the place of a folder, so that a target below it cannot be created.
        QFile blocker(target("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The row that must succeed gets a path in the folder, the others one below the blocker.
        const QString base = written ? target("doc") : target("blocker/saida");
        const bool document = radio == "rbWord";
        // The case of the extension matters for the comparison with the message: the window adds
        // capitals for text and workbook, while the document's name is the dialog's answer as
        // given.
        const QString file = base + QString(document ? ".docx" : radio == "rbTexto" ? ".CSV" : ".XLSX");
        if (document)  // the document's file comes from the save dialog
            prompter->fileAnswers.enqueue(file);
        whileOpen(window, result.get(), [&] {
            child<QRadioButton>(&window, qPrintable(radio))->click();
            // For the document this box holds the title, so a path typed there would not choose
            // the file.
            if (!document)
                child<QLineEdit>(&window, "edNomDst")->setText(base);
            child<QPushButton>(&window, "btIncluirTodos")->click();
            child<QPushButton>(&window, "btOk")->click();
        });
        // The document shows the save dialog and then the message; the other formats show the
        // message alone.
        QCOMPARE(prompter->shown.size(), document ? 2 : 1);
        QCOMPARE(prompter->shown.last().kind, kind);
        // The last row's message has a place for the file name; the others have none, and arg()
        // gives them back unchanged.
        QVERIFY2(prompter->lastText().contains(message.arg(QDir::toNativeSeparators(file))),
                 qPrintable(prompter->lastText()));
        QVERIFY(!window.isVisible());
        // A failed export leaves no file under the target's name, and a document that nothing
        // could open is kept.
        QCOMPARE(QFileInfo::exists(file), written);
    }

    // The window lives for the run: target, name, separator and box stay as
    // left, while the lists are refilled from the dataset.
    void choicesCarryOver()
    {
        TfExport window;
        const QString base = QDir::toNativeSeparators(target("minha lista"));
        whileOpen(window, result.get(), [&] {
            // The workbook is chosen because it shows ckNovoDst, which is unchecked below. The
            // separator box is hidden with it but still takes a text.
            child<QRadioButton>(&window, "rbExcel")->click();
            child<QLineEdit>(&window, "edNomDst")->setText(base);
            child<QLineEdit>(&window, "EditSeparador")->setText("|");
            child<QCheckBox>(&window, "ckNovoDst")->setChecked(false);
            // The columns are moved and the window is then rejected, so the next opening can show
            // that the lists start again.
            child<QPushButton>(&window, "btIncluirTodos")->click();
        });
        whileOpen(window, result.get(), [&] {
            QVERIFY(child<QRadioButton>(&window, "rbExcel")->isChecked());
            QVERIFY(!child<QLineEdit>(&window, "EditSeparador")->isVisible());
            QCOMPARE(child<QLabel>(&window, "lblNota")->text(),
                     QString("Microsoft Excel (Somente para computadores que possuem o Excel instalado)"));
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(), base);
            // The separator is kept although its box is hidden for this format.
            QCOMPARE(child<QLineEdit>(&window, "EditSeparador")->text(), QString("|"));
            QVERIFY(!child<QCheckBox>(&window, "ckNovoDst")->isChecked());
            // The column choice is the one thing not carried over: the chosen list is empty and
            // the available one full again.
            QCOMPARE(child<QListWidget>(&window, "lbDestino")->count(), 0);
            QCOMPARE(child<QListWidget>(&window, "lbOrigem")->count(), result->fieldCount());
            QVERIFY(!child<QPushButton>(&window, "btOk")->isEnabled());
            // A relative name typed now is taken in the working folder at the next opening.
            child<QLineEdit>(&window, "edNomDst")->setText("relativa.csv");
        });
        whileOpen(window, result.get(), [&] {
            // The name typed as "relativa.csv" comes back as a full path and without its
            // extension.
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(),
                     QDir::toNativeSeparators(QDir::currentPath() + "/relativa"));
        });
    }

    // The name box offers the listing's name in the folder of the last
    // export; a later listing's name replaces it unless the user changed it.
    void nameBoxOffersTheListingsName_data()
    {
        QTest::addColumn<QString>("typed");  // empty: the offered name left as it was
        QTest::newRow("offered name") << "";
        // An absolute path outside the remembered folder, built from the root so that it is valid
        // on each system.
        QTest::newRow("typed name") << QDir::rootPath() + "srv/lista-da-secretaria";
    }
    void nameBoxOffersTheListingsName()
    {
        QFETCH(QString, typed);
        QTemporaryDir last;
        // The folder is taken from a file's path; the name "anterior.csv" has no part in what is
        // offered.
        rememberFolder("exportacao", last.filePath("anterior.csv"));
        const auto offered = [&](const QString &name) { return QDir::toNativeSeparators(last.filePath(name)); };
        TfExport window;
        window.setSuggestedName("certificados-todas-as-unidades-todos");
        whileOpen(window, result.get(), [&] {
            // The first opening shows the listing's name in either row; typing comes after this
            // check.
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(), offered("certificados-todas-as-unidades-todos"));
            if (!typed.isEmpty())
                child<QLineEdit>(&window, "edNomDst")->setText(typed);
        });
        window.setSuggestedName("certificados-campus-sul-2012");
        whileOpen(window, result.get(), [&] {
            // An untouched name gives way to the new listing's, while a typed one stays, folder
            // included.
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(),
                     typed.isEmpty() ? offered("certificados-campus-sul-2012") : QDir::toNativeSeparators(typed));
        });
    }

    void fileChoice_data()
    {
        QTest::addColumn<QString>("answer");    // empty: cancelled
        QTest::addColumn<QString>("nameAfter");
        const QString srv = QDir::rootPath() + "srv/";  // "/srv/" or, on Windows, "C:/srv/"
        // The extension is cut off because the window adds the one of the chosen format when it
        // writes.
        QTest::newRow("chosen file loses its extension") << srv + "exports/lista.csv" << srv + "exports/lista";
        QTest::newRow("cancel keeps the name") << "" << srv + "antes";
    }

    void fileChoice()
    {
        QFETCH(QString, answer);
        QFETCH(QString, nameAfter);
        // An empty answer is not queued: the dialog then finds none and counts as cancelled.
        if (!answer.isEmpty())
            prompter->fileAnswers.enqueue(answer);
        const QString before = QDir::rootPath() + "srv/antes";
        TfExport window;
        whileOpen(window, result.get(), [&] {
            // A known name before the click, which the cancelled row must leave as it is.
            child<QLineEdit>(&window, "edNomDst")->setText(QDir::toNativeSeparators(before));
            child<QToolButton>(&window, "BtnBuscaArquivo")->click();
            QCOMPARE(child<QLineEdit>(&window, "edNomDst")->text(), QDir::toNativeSeparators(nameAfter));
        });
        QCOMPARE(prompter->shown.value(0).kind, QString("save"));
        QCOMPARE(prompter->shown.value(0).title, QString("exportacao"));
        // The dialog gets the path with forward slashes, though the box shows it with the system's
        // separators.
        QCOMPARE(prompter->shown.value(0).suggestedName, before);  // in its own folder
    }
};

// Creates the application object that the windows need and runs the slots. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstExport)
#include "tst_export.moc"
