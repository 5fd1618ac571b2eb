// The results import: reading and splitting lines (pure tables), and whole
// runs against a real SQLite file and the test PostgreSQL server with the
// boxes answered by a scripted prompter.

#include "certificatedataset.h"
#include "connection.h"
#include "history.h"
#include "importpage.h"
#include "normalisation.h"
#include "resultsfile.h"
#include "resultsimporter.h"
#include "resultsline.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "testdesk.h"
#include "testrows.h"
#include "windows1252.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

// The folder comes from the build as a string macro: it is pasted to "/import/" at compile time,
// so VELLACOR_TEST_DATA must be a quoted literal without a slash at its end. The name is read as
// Latin-1.
QString dataFile(const char *name)
{
    return QStringLiteral(VELLACOR_TEST_DATA "/import/") + QLatin1String(name);
}

// Reads the bytes the way a run does, asking atEnd() before each line, so an empty input gives an
// empty list and not one empty line. A refusal isn't looked at here: a refused input is at its end
// from the start (refusals() checks this) and would come back as an empty list too.
QStringList readAll(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ResultsFileReader reader(buffer);
    QStringList lines;
    while (!reader.atEnd())
        lines << reader.readLine();
    return lines;
}

// "N=text" for a field holding text, "N" for a position without any value.
QStringList describe(const ResultsLine &line, const QList<int> &positions)
{
    QStringList out;
    for (int p : positions) {
        // Three cases must stay apart here: a position without a value gives "24", one holding
        // empty text gives "24=", and one holding the word NULL gives "24=NULL". The splitting
        // table depends on telling them apart.
        const auto f = line.field(p);
        // The position goes in first and the field's text second, so a percent sign in the text
        // isn't taken for a place marker.
        out << (f ? QStringLiteral("%1=%2").arg(p).arg(*f) : QString::number(p));
    }
    return out;
}

// Takes the positions back out of the expected list, so that a data row names just the fields it
// cares about: {"7=4", "8"} gives 7 and 8, and describe() is then asked for those two. What has no
// "=" is taken whole, and the text after the first "=" plays no part.
QList<int> positionsOf(const QStringList &described)
{
    QList<int> out;
    for (const QString &d : described)
        out << d.section('=', 0, 0).toInt();
    return out;
}

// A device read only in order, as a pipe is.
class SequentialBuffer : public QBuffer {
public:
    explicit SequentialBuffer(const QByteArray &bytes)
    {
        // The data must be set before the buffer is opened: QBuffer ignores setData() on an open
        // buffer, and the input would then be empty.
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    // The bytes are still in memory; just the answer to this question changes, and with it what a
    // reader may do before the first line: it can't look ahead through the input and come back.
    // sequentialInputRefused() relies on that.
    bool isSequential() const override { return true; }
};

} // namespace

// Each test function starts from its own fresh database, desk and prompter, made by init(), so a
// test queues its answers and seeds its rows without regard to the others. The directory is
// declared before the fixture and so is destroyed after it, once the desk no longer uses the files
// there. The helpers before the slots read and write the database directly, past the importer, so
// that what a run did is checked by other means than its own counters.
class TstImport : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Owned here and rebuilt for every test function. The importers in the tests are built on its
    // certificates object and are locals, so they are gone before cleanup() drops it.
    std::unique_ptr<TestDesk> fixture;
    // Set anew by init(). The answers queued in it are used up in the order the boxes appear, so a
    // test has to queue them in the order of its lines.
    ScriptedPrompter *prompts = nullptr;
    // Importers are handed its address through setQuestion(), so it has to outlive them; as a
    // member it does.
    ReimportBox question;  // the tab's question box, answered by the scripted prompter


    // The stored row of a candidate in a campus for 2012 (empty when there is none).
    QVariantMap stored(const QString &number, int campusCode = 1) { return storedIn(number, "2012", campusCode); }

    // Returns the first matching row as a map from column name to value. The names are put in
    // upper case because PostgreSQL folds unquoted names to lower case and SQLite keeps them as
    // declared. A missing key also reads as a null value, so a test that expects nulls should
    // first see that the row is there. Two rows with the same key would not show here; count() is
    // for that.
    QVariantMap storedIn(const QString &number, const QString &year, int campusCode = 1)
    {
        QSqlQuery q = exec(fixture->conn.name(),
                           "SELECT * FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = ? AND ANO = ? AND CODUNIDADE = ?",
                           {number, year, campusCode});
        QVariantMap row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row.insert(q.record().fieldName(i).toUpper(), q.value(i));
        return row;
    }

    // Gives the registration numbers in the dataset as the run left it, which is what the user
    // sees afterwards, not what the table holds. The sort is by text, so "1000" comes before "200"
    // in the expected lists.
    QStringList finalView()
    {
        QStringList out;
        Dataset &ds = fixture->certificates->dataset();
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, ds.fieldIndex("NUM_INSCRICAO")).toString();
        out.sort();
        return out;
    }

    // The starting point of the tests about existing candidates: 200 and 300 are in campus 1,
    // where the runs save, and 400 and 500 are in campus 2. The last two are asked about all the
    // same, and a Yes gives them a new row in campus 1 beside the old one. A test that changes
    // these rows changes the questions and counts expected in several others.
    void seedExisting()
    {
        // This row carries values of each kind an overwrite treats differently: the NR_ columns,
        // ANO_5 and SEXO must survive it, REGISTROS must be cleared, and NOME_MAE and END_CIDADE
        // are cleared by a short line, which doesn't carry them.
        fixture->addCertificate({{"NUM_INSCRICAO", "200"}, {"NOME_INTERESSADO", "ANA ANTIGA"}, {"ANO", "2012"},
                        {"CODUNIDADE", 1}, {"REGISTROS", "texto do registro"}, {"NR_LIVRO", "7"},
                        {"NR_FOLHA", "8"}, {"NR_PASTA", "9"}, {"ANO_5", 2011}, {"SEXO", "Feminino"},
                        {"NOME_MAE", "MAE ANTIGA"}, {"END_CIDADE", "CIDADE ANTIGA"}});
        fixture->addCertificate({{"NUM_INSCRICAO", "300"}, {"NOME_INTERESSADO", "BRUNO ANTIGO"}, {"ANO", "2012"},
                        {"CODUNIDADE", 1}, {"NOTA_1", 100.0}});
        fixture->addCertificate({{"NUM_INSCRICAO", "400"}, {"NOME_INTERESSADO", "CARLA CAMPUS SUL"}, {"ANO", "2012"},
                        {"CODUNIDADE", 2}});
        fixture->addCertificate({{"NUM_INSCRICAO", "500"}, {"NOME_INTERESSADO", "DIEGO CAMPUS SUL"}, {"ANO", "2012"},
                        {"CODUNIDADE", 2}});
        // Another year of a candidate is another certificate: not asked about.
        fixture->addCertificate({{"NUM_INSCRICAO", "700"}, {"NOME_INTERESSADO", "EVA 2011"}, {"ANO", "2011"},
                        {"CODUNIDADE", 1}});
    }

    // The condition is pasted into the statement as SQL, so it must be complete, quotes included.
    // The -1 when no row comes back can't be mistaken for a true count, zero included.
    int count(const QString &condition)
    {
        QSqlQuery q = exec(fixture->conn.name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE " + condition);
        return q.next() ? q.value(0).toInt() : -1;
    }

    // The database refuses every row with this name. (On SQLite the desk's
    // session runs only its TEMP triggers.)
    void refuseName(const QString &name)
    {
        // On SQLite, RAISE(ABORT) undoes the statement and leaves the transaction open; on
        // PostgreSQL, the exception below spoils the whole transaction until it is rolled back.
        // The run has to end the same way after either. The name goes between quotes as it stands,
        // so it must have no apostrophe.
        if (fixture->conn.dialect() == Dialect::Sqlite) {
            exec(fixture->conn.name(), QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ENEM_CERTIFICADO WHEN "
                                                      "NEW.NOME_INTERESSADO = '%1' BEGIN SELECT RAISE(ABORT, 'recusado'); END")
                                           .arg(name));
            return;
        }
        // RETURN NEW matters: a BEFORE trigger that returns null on PostgreSQL makes the engine
        // skip the row silently, and the rows with other names would not be stored.
        exec(fixture->conn.name(), QStringLiteral("CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                                  "$$ BEGIN IF NEW.NOME_INTERESSADO = '%1' THEN RAISE EXCEPTION 'recusado'; "
                                                  "END IF; RETURN NEW; END $$")
                                       .arg(name));
        exec(fixture->conn.name(), "CREATE TRIGGER refuse BEFORE INSERT ON ENEM_CERTIFICADO FOR EACH ROW EXECUTE FUNCTION refuse()");
    }

    // Another desk makes the current campus's row of this candidate just
    // before the run inserts it.
    void anotherDeskInserts(const QString &number)
    {
        // The insert runs inside a BEFORE trigger, so the other row is in place when the engine
        // comes to the key of the row being inserted, and that row finds its key taken. Campus and
        // year are copied from the incoming row so that the two keys are the same, and the name
        // tells afterwards whose row was kept.
        const QString insert = QStringLiteral("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE) "
                                              "VALUES (NEW.NUM_INSCRICAO, 'OUTRA MESA', NEW.ANO, NEW.CODUNIDADE)");
        // The condition on 'OUTRA MESA' keeps the trigger from answering its own insert: that
        // insert goes into the same table with the same number, and without the condition the
        // PostgreSQL trigger would call itself without end.
        if (fixture->conn.dialect() == Dialect::Sqlite) {
            exec(fixture->conn.name(), QStringLiteral("CREATE TEMP TRIGGER another BEFORE INSERT ON ENEM_CERTIFICADO WHEN "
                                                      "NEW.NUM_INSCRICAO = '%1' AND NEW.NOME_INTERESSADO <> 'OUTRA MESA' "
                                                      "BEGIN %2; END")
                                           .arg(number, insert));
            return;
        }
        exec(fixture->conn.name(), QStringLiteral("CREATE OR REPLACE FUNCTION another() RETURNS trigger LANGUAGE plpgsql AS "
                                                  "$$ BEGIN IF NEW.NUM_INSCRICAO = '%1' AND NEW.NOME_INTERESSADO <> 'OUTRA MESA' "
                                                  "THEN %2; END IF; RETURN NEW; END $$")
                                       .arg(number, insert));
        exec(fixture->conn.name(), "CREATE TRIGGER another BEFORE INSERT ON ENEM_CERTIFICADO FOR EACH ROW EXECUTE FUNCTION another()");
    }

    // Runs the importer on bytes in memory, through importLines() and not importFile(), so no file
    // has to be written. The buffer is a random-access device, so unusable input can be found
    // before the first line; for the other case a test has to pass its own SequentialBuffer. The
    // question box is set on each call, and a run that must ask finds it there.
    ResultsImporter::Outcome importBytes(ResultsImporter &importer, const QByteArray &bytes, const QString &year = "2012")
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        importer.setQuestion(&question);
        return importer.importLines(buffer, year);
    }

private slots:
    // These rows are global data: Qt runs every test function once for each of them, with the
    // function's own data rows repeated under each. The tests of pure functions are therefore
    // repeated too.
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        // make_unique builds the new desk before the assignment lets the old one go. Dropping the
        // old one first keeps two desks from being open at once, even when a test ended without
        // cleanup().
        fixture.reset();
        fixture = std::make_unique<TestDesk>(freshDatabase(driver(), dir, true));
        prompts = ScriptedPrompter::installNew();
    }

    // Closes the desk as soon as the test is over, so its connection doesn't stay open while the
    // next database is made.
    void cleanup() { fixture.reset(); }

    // ------------------------------------------------------------ pure parts

    void readingLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // No bytes means no line at all, which differs from a file holding one line end: that one
        // has an empty line, and an empty line counts as a rejected line in a run.
        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList({"a", "b"});
        QTest::newRow("LF, last line unended") << QByteArray("a\nb") << QStringList({"a", "b"});
        // A CR is dropped wherever it stands, not only before an LF: "a\rb" becomes "ab", and the
        // CR that ends the last line goes too.
        QTest::newRow("lone CR dropped") << QByteArray("a\rb\r\nc\r") << QStringList({"ab", "c"});
        QTest::newRow("empty line kept") << QByteArray("a\n\nb\n") << QStringList({"a", "", "b"});
        // Byte 0x1A ends the file just when it opens a line; inside a line it is text, as two rows
        // below. The literals are split after \x1a because a hex escape takes every hex digit that
        // follows, and "\x1ab" would be read as one number.
        QTest::newRow("end mark at a line start") << QByteArray("a\n\x1a" "b\n") << QStringList({"a"});
        QTest::newRow("end mark first") << QByteArray("\x1a" "a\n") << QStringList();
        QTest::newRow("end mark inside a line") << QByteArray("a\x1a" "b\n") << QStringList({QString("a\x1a" "b")});
        QTest::newRow("accents") << QByteArray("JO\xc3O;A\xc7\xc9\n") << QStringList({QString::fromUtf8("JOÃO;AÇÉ")});
        // Bytes 0x80, 0x93 and 0x9F differ between Windows-1252 and Latin-1, so reading the file
        // as Latin-1 would fail here. 0x81 has no character in Windows-1252 and is kept as the
        // control character of the same number. The missing line end also shows that the last line
        // is still given.
        QTest::newRow("high range") << QByteArray("\x80\x93\x9f\x81") << QStringList({QString::fromUtf8("€“Ÿ\u0081")});
    }

    void readingLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(readAll(bytes), lines);
    }

    // The code page a byte-order mark names, else the one the first line
    // that is not plain ASCII reads in.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("firstLine");
        // Lines of 1023 letters that end one byte short of the first 64 KiB read.
        const QByteArray pad = QByteArray(1023, 'a').append('\n').repeated(63) + QByteArray(1023, 'a');
        QTest::newRow("mark") << QByteArray("\xEF\xBB\xBFJOS\xC3\x89;1\r\n") << "UTF-8" << QString::fromUtf8("JOSÉ;1");
        QTest::newRow("mark, ASCII after it") << QByteArray("\xEF\xBB\xBFid_inscricao\n") << "UTF-8" << "id_inscricao";
        QTest::newRow("no mark, multi-byte") << QByteArray("JOS\xC3\x89;1\nA\n") << "UTF-8" << QString::fromUtf8("JOSÉ;1");
        QTest::newRow("sequence across a read") << pad + "\xC3\x89\n" << "UTF-8" << QString(1023, 'a');
        // Plain ASCII reads the same in both code pages, and nothing in such a file settles which
        // is meant. The answer is then Windows-1252; UTF-8 needs a mark or a multi-byte sequence
        // to show it.
        QTest::newRow("plain ASCII") << QByteArray("JOSE;1\n") << "Windows-1252" << "JOSE;1";
        QTest::newRow("Windows-1252 accents") << QByteArray("JOS\xC9;S\xC3O;\n") << "Windows-1252"
                                              << QString::fromUtf8("JOSÉ;SÃO;");
        // The length is passed because the literal is full of zero bytes and would be cut at the
        // first one: 2 for the mark and 12 for the six characters J, É, semicolon, CR, LF and x.
        QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFEJ\0\xC9\0;\0\r\0\n\0x\0", 14) << "UTF-16LE"
                                  << QString::fromUtf8("JÉ;");
        // 0xD83D and 0xDE00 are the two halves of one character: 0x10000 + 0x3D × 0x400 + 0x200 =
        // 0x1F600. Both halves must be put together in big-endian order for the line to match.
        QTest::newRow("UTF-16BE, a pair of surrogates") << QByteArray("\xFE\xFF\0J\xD8\x3D\xDE\x00\0\n", 10)
                                                        << "UTF-16BE" << QString::fromUtf8("J\U0001F600");
    }

    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, firstLine);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        ResultsFileReader reader(buffer);
        // Refusal and encoding are both asked before the first readLine(): the reader must have
        // settled them by then, since the importer reports the encoding of the file and a line
        // can't be decoded without it.
        QVERIFY(!reader.refusal());
        QCOMPARE(encodingName(reader.encoding()), encoding);
        QCOMPARE(reader.readLine(), firstLine);
    }

    // A UTF-16 file is split into lines as its UTF-8 twin is, a CR LF across
    // two reads of the file included.
    void utf16Lines()
    {
        // The sum behind the read boundary: the mark takes 2 bytes, 32 lines of 1000 letters with
        // CR LF take 32 × 2004 = 64128, and 702 letters take 1404, which makes 65534. The CR fills
        // bytes 65535 and 65536, and its LF opens the next read. Changing any of these numbers
        // moves the CR LF off the boundary and the test no longer tries it.
        QStringList lines(32, QString(1000, 'a'));
        lines << QString(702, u'\u00e9') << QStringLiteral("c");  // its CR ends the first 64 KiB
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : lines.join("\r\n"))
            utf16 += QByteArray(reinterpret_cast<const char *>(&c), 2);  // little-endian on the test machines
        QCOMPARE(readAll(utf16), lines);
        // The same lines in UTF-8 must give the same list, so a difference above comes from the
        // UTF-16 path and not from the lines themselves.
        QCOMPARE(readAll(lines.join("\r\n").toUtf8()), lines);
    }

    // What is not text, or not in one code page, is refused before its first
    // line is given, naming the line that shows it; a line is text up to the
    // reader's bound.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");  // 0: read whole
        QTest::addColumn<QString>("message");
        // 64 lines of 1024 bytes each, line end included, so one pad is exactly 64 KiB and adds 64
        // to the line numbers.
        const QByteArray pad = QByteArray(1023, 'a').append('\n').repeated(64);
        const qsizetype bound = ResultsFileReader::maxLineBytes;
        QTest::newRow("UTF-8, one Windows-1252 line far into the file")
            << QByteArray("JOS\xC3\x89\n") + pad + pad + "\xC9\n" << 130
            << QString::fromUtf8("O arquivo não está em uma só codificação: a linha 1 está em UTF-8 e a linha 130, em "
                                 "Windows-1252.");
        QTest::newRow("unfinished sequence at the end") << QByteArray("JOS\xC3\x89\n\xC3") << 2
            << QString::fromUtf8("a linha 1 está em UTF-8 e a linha 2, em Windows-1252");
        // The unit 0xD800, low byte first, is the first half of a pair, and the letter b after it
        // is no second half. The lengths in these rows are again given by hand because of the zero
        // bytes.
        QTest::newRow("UTF-16, a lone surrogate") << QByteArray("\xFF\xFE" "a\0\n\0\x00\xD8" "b\0\n\0", 12) << 2
            << QString::fromUtf8("O arquivo começa com a marca de UTF-16, mas a linha 2 não está em UTF-16.");
        // After the 2 bytes of the mark, 5 bytes are left, and a UTF-16 unit takes two: the last
        // byte belongs to no character.
        QTest::newRow("UTF-16, an odd last byte") << QByteArray("\xFF\xFE" "a\0\n\0b", 7) << 2
            << QString::fromUtf8("não está em UTF-16");
        QTest::newRow("NUL") << QByteArray("a\nb\0c\n", 6) << 2
            << QString::fromUtf8("O arquivo não é um arquivo de texto: a linha 2 tem caracteres nulos.");
        QTest::newRow("NUL after the end mark is not read") << QByteArray("a\n\x1a\0\0", 5) << 0 << "";
        // The bound is on the text of a line. Exactly that many bytes pass, and neither the LF nor
        // the CR LF of the next row counts towards it; one byte more is refused.
        QTest::newRow("at the bound, LF") << QByteArray(bound, 'x') + "\n" << 0 << "";
        QTest::newRow("at the bound, CR LF") << QByteArray(bound, 'x') + "\r\n" << 0 << "";
        QTest::newRow("a byte more") << "a\n" + QByteArray(bound + 1, 'x') + "\nb\n" << 2
            << QString::fromUtf8("O arquivo não é um arquivo de texto: a linha 2 passa de 16384 bytes.");
        QTest::newRow("never ending") << QByteArray(10 << 20, 'x') << 1 << QString::fromUtf8("passa de 16384 bytes");
    }

    void refusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, message);
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        ResultsFileReader reader(buffer);
        QCOMPARE(reader.refusal().has_value(), line > 0);
        // For an accepted input the refusal is asked again after the last line, since reading on
        // must not turn up something the check at the start had missed.
        if (line == 0) {
            while (!reader.atEnd())
                reader.readLine();
            QVERIFY(!reader.refusal());
            return;
        }
        // A refused input gives out nothing: it is at its end before any line was read, and
        // readLine() still answers with an empty string, so a loop on atEnd() does no harm. The
        // message is compared in part, because some rows give just a piece of it.
        QCOMPARE(reader.refusal()->line, line);
        QVERIFY2(reader.refusal()->message.contains(message), qPrintable(reader.refusal()->message));
        QVERIFY(reader.atEnd());
        QCOMPARE(reader.readLine(), QString());
    }

    void decodersAgree()
    {
        // Runs all 256 byte values through the two decoders at once. The size check comes first:
        // each byte must become exactly one character, the ones Windows-1252 leaves undefined
        // included, or the comparison would run on shifted text.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString decoded = decodeWindows1252(all);
        QCOMPARE(decoded.size(), 256);
        QCOMPARE(decoded, decodeWindows1252ByTable(all));
    }

    void splitting_data()
    {
        QTest::addColumn<bool>("longLayout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("check");
        QTest::addColumn<QStringList>("fields");
        const int ok = int(LineCheck::Accepted), noNumber = int(LineCheck::NoRegistrationNumber),
                  noName = int(LineCheck::NoName), badGrade = int(LineCheck::BadGrade);
        // Closes fields 1 to 14 of the long layout, with field 10 left empty. What a row adds
        // therefore starts at field 15, the CPF, followed by the birth date in 16, the grades in
        // 17 to 21 and the last field, 24.
        const QString longStart = "9;100;ANA;MAE;RG;SSP;ZV;RUA;1;;BAIRRO;CIDADE;70000;ZV;";

        // Shows the three changes made to a closed field: the point in a grade becomes a comma, an
        // empty field becomes the text NULL, and a field already written NULL stays so. The two
        // last can't be told apart afterwards.
        QTest::newRow("short, all closed") << false << "1;RG;ANA;500;600,5;7.5;NULL;;" << ok
            << QStringList({"1=1", "2=RG", "3=ANA", "4=500", "5=600,5", "6=7,5", "7=NULL", "8=NULL"});
        // In the short layout a field exists only once its semicolon has been read. Field 8 has
        // none here, so it has no value at all and the line fails on its grades.
        QTest::newRow("short, fifth grade unclosed") << false << "1;RG;ANA;1;2;3;4;5" << badGrade
            << QStringList({"7=4", "8"});
        QTest::newRow("short, extra fields ignored") << false << "1;RG;ANA;1;2;3;4;5;x;y;" << ok
            << QStringList({"8=5", "9"});
        QTest::newRow("short, empty number") << false << ";RG;ANA;1;2;3;4;5;" << noNumber << QStringList({"1=NULL"});
        QTest::newRow("short, number written NULL") << false << "NULL;RG;ANA;1;2;3;4;5;" << noNumber
            << QStringList({"1=NULL"});
        QTest::newRow("short, empty name") << false << "1;RG;;1;2;3;4;5;" << noName << QStringList({"3=NULL"});
        // Nothing is closed, so no field has a value, and the missing number is the first thing
        // the check meets.
        QTest::newRow("empty line") << false << "" << noNumber << QStringList({"1", "8"});
        // In the long layout the text after the last semicolon goes to field 24 whatever its place
        // in the line. Here that is the whole line, so fields 1 and 2 are missing and "ANA" lands
        // in the last field. The "short line" row below does the same with its third piece and so
        // has no name.
        QTest::newRow("no separator at all") << true << "ANA" << noNumber << QStringList({"1", "2", "24=ANA"});

        QTest::newRow("long, last field unclosed")
            << true << longStart + "123.456.789-01;07/03/1995;1;2;3;4;5;S;T;ENTIDADE" << ok
            << QStringList({"2=100", "10=NULL", "15=12345678901", "16=07/03/1995", "24=ENTIDADE"});
        // A pair that fixes one difference: an empty field 24 closed by a semicolon becomes NULL,
        // while in the next row, with no semicolon after it, it stays empty text. The two are
        // stored differently.
        QTest::newRow("long, last field closed empty")
            << true << longStart + "1;07/03/1995;1;2;3;4;5;S;T;;" << ok << QStringList({"23=T", "24=NULL"});
        QTest::newRow("long, last field unclosed empty")
            << true << longStart + "1;07/03/1995;1;2;3;4;5;S;T;" << ok << QStringList({"24="});
        QTest::newRow("long, text after field 24 dropped")
            << true << longStart + "1;d;1;2;3;4;5;S;T;E;extra" << ok << QStringList({"24=E"});
        // The symbols are taken out after the test for an empty field, so a CPF made of symbols
        // alone ends as empty text and not as NULL, and the line is still accepted.
        QTest::newRow("long, CPF of symbols only")
            << true << longStart + ".. --;d;1;2;3;4;5;S;T;E" << ok << QStringList({"15=", "16=d", "17=1"});
        QTest::newRow("long, CPF keeps its slash")
            << true << longStart + "123 456/789-0;d;1;2;3;4;5;S;T;E" << ok << QStringList({"15=123456/7890"});
        QTest::newRow("long, short line")
            << true << "x;100;ANA" << noName << QStringList({"2=100", "3", "24=ANA"});
        // Three grades are closed and the line ends, so fields 20 and 21 have no value, while 24
        // holds the empty text after the last semicolon. The missing fourth grade is what rejects
        // the line.
        QTest::newRow("long, grades missing")
            << true << longStart + "1;d;1;2;3;" << badGrade << QStringList({"19=3", "20", "24=", "21"});
        // The limit is 20 places, the number splitting() passes to the check: 20 digits are
        // accepted and 21 in the next row are not. The digits are text and are never read as a
        // number, so their size doesn't matter.
        QTest::newRow("short, number of 20 places") << false << "12345678901234567890;RG;ANA;1;2;3;4;5;" << ok
            << QStringList({"1=12345678901234567890"});
        QTest::newRow("short, number of 21 places") << false << "123456789012345678901;RG;ANA;1;2;3;4;5;"
            << int(LineCheck::RegistrationTooLong) << QStringList({"3=ANA"});
        QTest::newRow("short, tab in the name kept") << false << "1;RG;AN\tA;1;2;3;4;5;" << ok << QStringList({"3=AN\tA"});
        QTest::newRow("short, end mark inside the document") << false << "1;R\x1aG;ANA;1;2;3;4;5;"
            << int(LineCheck::ControlCharacter) << QStringList({"2=R\x1aG"});
        // Field 1 of the long layout goes into no column, so a control character there doesn't
        // reject the line. The same kind of character in a stored field does, as the row above
        // shows.
        QTest::newRow("long, control character in the unused field")
            << true << "\x01" + longStart.mid(1) + "1;d;1;2;3;4;5;S;T;E" << ok << QStringList({"2=100"});
        QTest::newRow("long, grade with a blank inside")
            << true << longStart + "1;d;5 00;2;3;4;5;S;T;E" << badGrade << QStringList({"17=5 00"});
    }

    void splitting()
    {
        QFETCH(bool, longLayout);
        QFETCH(QString, line);
        QFETCH(int, check);
        QFETCH(QStringList, fields);
        const ResultsLine split = splitResultsLine(line, longLayout ? ResultsLayout::Long : ResultsLayout::Short);
        // The 20 stands for the width of the registration number's column. It is an argument
        // because the split itself knows nothing of the database.
        QCOMPARE(int(checkResultsLine(split, 20)), check);
        // Just the positions named in the row are compared, in the row's order, so a row says
        // nothing about the fields it leaves out.
        QCOMPARE(describe(split, positionsOf(fields)), fields);
    }

    void grades_data()
    {
        QTest::addColumn<QString>("field");   // as written in the file
        QTest::addColumn<QVariant>("value");  // no value: rejected
        QTest::newRow("point") << "512.5" << QVariant(512.5);
        QTest::newRow("comma") << "512,5" << QVariant(512.5);
        QTest::newRow("integer") << "700" << QVariant(700.0);
        QTest::newRow("blanks and sign") << "  -4.5  " << QVariant(-4.5);
        QTest::newRow("plus sign") << "+4" << QVariant(4.0);
        QTest::newRow("exponent") << "1.5e2" << QVariant(150.0);
        QTest::newRow("signed exponent") << "15E-1" << QVariant(1.5);
        QTest::newRow("blank between digits") << "5 00" << QVariant();
        // The point is turned into a comma before the grade is read, so "1.000,5" arrives as
        // "1,000,5" with two separators and is refused, not taken as a thousand and a half.
        QTest::newRow("two separators") << "1.000,5" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("sign only") << "-" << QVariant();
        QTest::newRow("exponent without digits") << "5e" << QVariant();
        QTest::newRow("letters") << "abc" << QVariant();
        QTest::newRow("tab is no blank") << "\t5" << QVariant();
        // Well formed, but larger than a double can hold. It is rejected like a malformed grade,
        // so no infinity reaches a column.
        QTest::newRow("out of range") << "1e999" << QVariant();
    }

    void grades()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        // The field goes through the same exchange of point for comma as in the split, so the
        // table can be written as the file has it. Calling readGrade() on the raw text would try
        // something the import doesn't do.
        const auto grade = readGrade(TrocaPontoPorVirgula(field));
        QCOMPARE(grade.has_value(), !value.isNull());
        // The value is compared just when there is one: a rejected grade has nothing to read, and
        // the comparison before has already seen that the row expected none.
        if (grade)
            QCOMPARE(*grade, value.toDouble());
    }

    void retiraSimbolos_data()
    {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dots and hyphen") << "123.456.789-01" << "12345678901";
        QTest::newRow("blanks") << " 123 456 " << "123456";
        QTest::newRow("slash kept") << "123/456" << "123/456";
        QTest::newRow("symbols only") << ". - ." << "";
        QTest::newRow("tab kept") << "1\t2" << "1\t2";
    }

    void retiraSimbolos()
    {
        QFETCH(QString, cpf);
        QFETCH(QString, expected);
        QCOMPARE(RetiraSimbolos(cpf), expected);
    }

    void columnValues_data()
    {
        QTest::addColumn<bool>("longLayout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QVariantMap>("expected");  // a null QVariant: no value
        // Fields the short layout doesn't have give columns without a value, and the issuer,
        // joined from two missing parts, is a bare "/". Of the grades, "NULL" and the empty field
        // both give no value, while 500,5 becomes the number 500.5.
        QTest::newRow("short layout")
            << false << "1;RG;ANA;500,5;NULL;;7;8;"
            << QVariantMap({{"NUM_INSCRICAO", "1"}, {"DOCUMENTO", "RG"}, {"NOME_INTERESSADO", "ANA"},
                            {"ORGAOEMISSOR", "/"}, {"NOME_MAE", QVariant()}, {"CPF", QVariant()},
                            {"DT_NASC", QVariant()}, {"END_COMPLEMENTO", QVariant()}, {"NOTA_1", 500.5},
                            {"NOTA_2", QVariant()}, {"NOTA_3", QVariant()}, {"NOTA_5", 8.0},
                            {"NOME_ENTIDADE", QVariant()}, {"ANO", "2012"}, {"ANO_4", "2012"}});
        // The same gaps in a long line give something else: empty text columns hold the word NULL,
        // the issuer is "NULL/NULL", the CPF of three points is empty text, and so is the unclosed
        // last field. What a run stores for a gap therefore depends on the layout.
        QTest::newRow("long layout, empty parts")
            << true << "9;1;ANA;;RG;;;R;1;;B;C;7;ZV;...;;1;2;3;4;5;S;T;"
            << QVariantMap({{"ORGAOEMISSOR", "NULL/NULL"}, {"NOME_MAE", "NULL"}, {"END_COMPLEMENTO", "NULL"},
                            {"CPF", ""}, {"DT_NASC", "NULL"}, {"NOME_ENTIDADE", ""}, {"END_CEP", "7"},
                            {"END_CIDADE_UF", "ZV"}, {"SITUACAO_CONCLUSAO", "S"}});
        QTest::newRow("long layout, joined issuer")
            << true << "9;1;ANA;M;RG;SSP;ZV;R;1;C;B;CID;7;UF;1;07/03/1995;1;2;3;4;5;S;T;E"
            << QVariantMap({{"ORGAOEMISSOR", "SSP/ZV"}, {"ENDERECO", "R"}, {"END_NUMERO", "1"},
                            {"END_COMPLEMENTO", "C"}, {"END_BAIRRO", "B"}, {"END_CIDADE", "CID"},
                            {"DT_NASC", "07/03/1995"}, {"NOME_ENTIDADE", "E"}});
    }

    void columnValues()
    {
        QFETCH(bool, longLayout);
        QFETCH(QString, line);
        QFETCH(QVariantMap, expected);
        const auto values =
            certificateColumnValues(splitResultsLine(line, longLayout ? ResultsLayout::Long : ResultsLayout::Short), "2012");
        QVariantMap got;
        for (const ColumnValue &cv : values)
            got.insert(cv.column, cv.value);
        // These columns must not be among the values at all, not even as nulls: a value listed
        // here would be written by an overwrite, and ANO_5, for one, has to keep what the row had.
        QVERIFY(!got.contains("CODUNIDADE") && !got.contains("ANO_5") && !got.contains("REGISTROS"));
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVERIFY2(got.contains(it.key()), qPrintable(it.key()));
            // Whether there is a value is compared first, so that a null and an empty text are
            // told apart; a text comparison of the two would call them equal.
            QCOMPARE(got.value(it.key()).isNull(), it.value().isNull());
            if (!it.value().isNull())
                QCOMPARE(got.value(it.key()), it.value());
        }
    }

    // ------------------------------------------------------------ whole runs

    void longFile()
    {
        seedExisting();
        prompts->confirmAnswers << true << false << true << false;  // 200 Yes, 300 No, 400 Yes, 500 No
        ResultsImporter importer(*fixture->certificates);
        importer.setQuestion(&question);
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QCOMPARE(importer.importFile(dataFile("long.txt"), "2012"), ResultsImporter::Outcome::Completed);

        QFile raw(dataFile("long.txt"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QStringList fileLines = decodeWindows1252(raw.readAll()).split("\r\n");
        QCOMPARE(errors.count(), 2);
        // The number in the file, the reason and the line as read.
        QCOMPARE(errors.at(0).at(0).toString(), QString::fromUtf8("linha 3: sem número de inscrição: ") + fileLines.at(2));
        QCOMPARE(errors.at(1).at(0).toString(), QString::fromUtf8("linha 8: nota que não é número: ") + fileLines.at(7));

        // Four questions in the order of the lines: the name shown is the one in the file, not the
        // stored one, and 400 and 500 are asked about although their rows are in the other campus.
        // 700 isn't asked about, because its row is from 2011.
        QCOMPARE(prompts->texts(),
                 QStringList({QString::fromUtf8("Já foi feita importação para o interessado ANA REIMPORTADA. "
                                                "Inscrição nº 200 Deseja importar novamente?"),
                              QString::fromUtf8("Já foi feita importação para o interessado BRUNO RECUSADO. "
                                                "Inscrição nº 300 Deseja importar novamente?"),
                              QString::fromUtf8("Já foi feita importação para o interessado CARLA OUTRO CAMPUS. "
                                                "Inscrição nº 400 Deseja importar novamente?"),
                              QString::fromUtf8("Já foi feita importação para o interessado DIEGO OUTRO CAMPUS. "
                                                "Inscrição nº 500 Deseja importar novamente?")}));

        const QVariantMap joao = stored("100");
        QCOMPARE(joao.value("NOME_INTERESSADO").toString(), QString::fromUtf8("JOÃO DA SILVA"));
        QCOMPARE(joao.value("CPF").toString(), QStringLiteral("12345678901"));
        QCOMPARE(joao.value("ORGAOEMISSOR").toString(), QStringLiteral("SSP/ZV"));
        QCOMPARE(joao.value("END_COMPLEMENTO").toString(), QStringLiteral("NULL"));
        QCOMPARE(joao.value("NOTA_1").toDouble(), 500.5);
        QCOMPARE(joao.value("NOTA_2").toDouble(), 600.25);
        // These grades carry no number in the file and must be stored as nulls, which is not the
        // same as a grade of zero.
        QVERIFY(joao.value("NOTA_3").isNull() && joao.value("NOTA_4").isNull());
        QCOMPARE(joao.value("NOTA_5").toDouble(), 400.0);
        QCOMPARE(joao.value("ANO_1").toInt(), 2012);
        QCOMPARE(joao.value("ANO_4").toInt(), 2012);
        QVERIFY(joao.value("ANO_5").isNull());
        QCOMPARE(joao.value("NOME_ENTIDADE").toString(), QString::fromUtf8("SECRETARIA DE EDUCAÇÃO"));
        // 07/03/1995 is read day first, giving 7 March. Just the start of the text is compared, so
        // that a time behind the date makes no difference.
        QVERIFY(joao.value("DT_NASC").toString().startsWith("1995-03-07"));

        const QVariantMap ana = stored("200");  // overwritten; registry data and typed data kept
        QCOMPARE(ana.value("NOME_INTERESSADO").toString(), QStringLiteral("ANA REIMPORTADA"));
        QVERIFY(ana.value("REGISTROS").isNull());
        QCOMPARE(ana.value("NR_LIVRO").toString(), QStringLiteral("7"));
        QCOMPARE(ana.value("NR_PASTA").toString(), QStringLiteral("9"));
        QCOMPARE(ana.value("ANO_5").toInt(), 2011);
        QCOMPARE(ana.value("SEXO").toString().trimmed(), QStringLiteral("Feminino"));

        QCOMPARE(stored("300").value("NOME_INTERESSADO").toString(), QStringLiteral("BRUNO ANTIGO"));
        // The Yes given for 400 makes a new row in campus 1 and leaves the one in campus 2 as it
        // was, so the candidate now has one in each. The No given for 500 leaves campus 1 without
        // a row.
        QCOMPARE(stored("400").value("NOME_INTERESSADO").toString(), QStringLiteral("CARLA OUTRO CAMPUS"));
        QCOMPARE(stored("400", 2).value("NOME_INTERESSADO").toString(), QStringLiteral("CARLA CAMPUS SUL"));
        QVERIFY(stored("500").isEmpty());
        const QVariantMap eva = stored("700");  // new for 2012 beside the 2011 row, not asked about
        QVERIFY(eva.value("CPF").isNull());
        QCOMPARE(eva.value("END_COMPLEMENTO").toString(), QStringLiteral("BLOCO B"));
        QCOMPARE(eva.value("NOME_ENTIDADE").toString(), QString::fromUtf8("SECRETARIA DE EDUCAÇÃO"));

        // The view shows what this run saved, new and overwritten alike, and not the whole table:
        // 300 is in the database but was declined, so it is absent. The four numbers agree with
        // rowsSaved().
        QCOMPARE(finalView(), QStringList({"100", "200", "400", "700"}));
        QCOMPARE(importer.rowsSaved(), 4);
    }

    // The short layout on a row that exists: what it does not carry is cleared.
    void shortFile()
    {
        seedExisting();
        // One answer is enough: of the candidates in the short file just 200 exists already.
        prompts->confirmAnswers << true;
        ResultsImporter importer(*fixture->certificates);
        importer.setQuestion(&question);
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QCOMPARE(importer.importFile(dataFile("short.txt"), "2012"), ResultsImporter::Outcome::Completed);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QString::fromUtf8("linha 2: nota que não é número: 1001;RG2;SEM PONTO FINAL;500;600;700;800;900"));
        const QVariantMap ana = stored("1000");
        QCOMPARE(ana.value("ORGAOEMISSOR").toString(), QStringLiteral("/"));
        QCOMPARE(ana.value("NOTA_2").toDouble(), 600.5);
        const QVariantMap again = stored("200");
        // The row had both values from the seeding. The short layout has no such fields, so
        // overwriting sets them to null, while NR_FOLHA, which no layout carries, stays.
        QVERIFY(again.value("NOME_MAE").isNull() && again.value("END_CIDADE").isNull());
        QCOMPARE(again.value("NR_FOLHA").toString(), QStringLiteral("8"));
        QCOMPARE(finalView(), QStringList({"1000", "200"}));
    }

    void headerOnlyAndEmptyFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("errorLines");
        // A header says which layout follows, and the empty remainder after it is read as a line
        // without a number, hence one error. The two other inputs hold no line at all, so they
        // give none.
        QTest::newRow("header only") << QByteArray("id;id_inscricao;nome\r\n") << 1;
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("end mark only") << QByteArray("\x1a") << 0;
    }

    void headerOnlyAndEmptyFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, errorLines);
        seedExisting();
        ResultsImporter importer(*fixture->certificates);
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QCOMPARE(importBytes(importer, bytes), ResultsImporter::Outcome::Completed);
        QCOMPARE(errors.count(), errorLines);
        if (errorLines)  // the empty line read after the header
            QCOMPARE(errors.at(0).at(0).toString(), QString::fromUtf8("linha 1: sem número de inscrição: "));
        // Even with nothing imported the dataset is left open and empty. The seeded rows must not
        // appear in it, since they are not of this run.
        QVERIFY(fixture->certificates->dataset().isOpen());
        QCOMPARE(finalView(), QStringList());
    }

    // A statement refused by the database in the middle of a group: the
    // group is rolled back and run again line by line, so the run stops at
    // that line with every line before it kept (and told, the rejected one
    // among them), and nothing of the lines after it. Progress tells only
    // what another connection already sees.
    void failingLineInAGroup()
    {
        refuseName("RECUSADO");
        QByteArray lines;
        for (int i = 1; i <= 300; ++i)
            lines += QByteArray::number(1000 + i) + (i == 150 ? ";RG;;1;2;3;4;5;\n" : ";RG;ANA;1;2;3;4;5;\n");
        lines += "2000;RG;RECUSADO;1;2;3;4;5;\n2001;RG;NUNCA;1;2;3;4;5;\n";
        ResultsImporter importer(*fixture->certificates);
        // A commit every 100 lines; the minute given as the time limit is there so that a slow
        // machine doesn't close a group earlier and change the counts below.
        importer.setGroupLimits(100, 60000);
        // A second connection sees just what has been committed, which the run's own connection
        // could not show. Each time progress is told, the row count is taken here; if a figure
        // went out before its commit, the two lists would differ.
        Connection other(fixture->conn.settings(), "other-desk");
        QList<int> reported, seen;
        connect(&importer, &ResultsImporter::progressed, this, [&](int, int saved) {
            reported << saved;
            QSqlQuery q = exec(other.name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO");
            seen << (q.next() ? q.value(0).toInt() : -1);
        });
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QCOMPARE(importBytes(importer, lines), ResultsImporter::Outcome::SaveFailed);
        QCOMPARE(importer.stoppedAtLine(), 301);
        QCOMPARE(importer.linesRead(), 301);
        // 300 good or rejected lines less the one without a name. The failing line counts as read
        // but neither as saved nor as rejected, so read, saved and rejected are 301, 299 and 1.
        QCOMPARE(importer.rowsSaved(), 299);
        QCOMPARE(importer.linesRejected(), 1);
        QCOMPARE(errors.first().at(0).toString(), QString::fromUtf8("linha 150: sem nome: 1150;RG;;1;2;3;4;5;"));
        QVERIFY2(errors.last().at(0).toString().startsWith(saveFailurePrefix()) &&
                     errors.last().at(0).toString().contains("recusado"),
                 qPrintable(errors.last().at(0).toString()));
        QCOMPARE(seen, reported);
        QVERIFY(reported.contains(100) && reported.contains(199));  // a commit every 100 lines
        QCOMPARE(reported.last(), 299);
        QCOMPARE(count("ANO = '2012'"), 299);
        QVERIFY(stored("2000").isEmpty() && stored("2001").isEmpty());
        QCOMPARE(finalView().size(), 299);
    }

    // The history is written in each write's transaction: a group rolled
    // back leaves none of its own, and the lines run again are recorded
    // once each, as imported; the chain stays whole.
    void historyOfAGroupRolledBack()
    {
        refuseName("RECUSADO");
        QByteArray lines;
        for (int i = 1; i <= 50; ++i)
            lines += QByteArray::number(3000 + i) + ";RG;ANA;1;2;3;4;5;\n";
        lines += "3999;RG;RECUSADO;1;2;3;4;5;\n";
        ResultsImporter importer(*fixture->certificates);
        QCOMPARE(importBytes(importer, lines), ResultsImporter::Outcome::SaveFailed);
        QCOMPARE(importer.rowsSaved(), 50);
        // Collects the ids of the history rows by candidate. If the attempt that was rolled back
        // had left its rows behind, the candidates run again line by line would have two ids, and
        // the sets below would be larger than one.
        QMap<QString, QSet<qint64>> recorded;  // registration number: its history rows
        for (const history::Change &c : history::changes(fixture->conn.name(), {.tables = {"ENEM_CERTIFICADO"}})) {
            QCOMPARE(c.action, history::actions::Import);
            recorded[c.registration].insert(c.id);
        }
        QCOMPARE(recorded.size(), 50);
        QVERIFY(!recorded.contains("3999"));
        for (const QSet<qint64> &rows : std::as_const(recorded))
            QCOMPARE(rows.size(), 1);
        // The check goes over the whole chain, so a gap or a wrong link left by the rollback would
        // show even though each candidate has its one entry.
        const history::ChainReport chain = history::verifyChain(fixture->conn.name());
        QVERIFY2(chain.whole(), qPrintable(chain.reason));
    }

    // Another desk makes this campus's row for the candidate between the
    // run's look-up and its insert (a trigger does it here, at the insert):
    // the line is handled as an existing candidate, by the run's policy,
    // and the candidate still has one row.
    void existsNow_data()
    {
        using P = ResultsImporter::ExistingRows;
        using O = ResultsImporter::Outcome;
        // Policies and outcomes travel through the table as int and are cast back in the test, so
        // the enums need not be declared to Qt's meta-type system.
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("answer");  // for the question
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QList<int>>("counts");  // added, overwritten, kept
        QTest::addColumn<QString>("name");
        QTest::newRow("keep") << int(P::Keep) << false << int(O::Completed) << QList<int>{2, 0, 1} << "OUTRA MESA";
        QTest::newRow("overwrite") << int(P::Overwrite) << false << int(O::Completed) << QList<int>{2, 1, 0} << "DESTA MESA";
        QTest::newRow("stop") << int(P::Stop) << false << int(O::Stopped) << QList<int>{1, 0, 0} << "OUTRA MESA";
        QTest::newRow("ask, Yes") << int(P::Ask) << true << int(O::Completed) << QList<int>{2, 1, 0} << "DESTA MESA";
        QTest::newRow("ask, No") << int(P::Ask) << false << int(O::Completed) << QList<int>{2, 0, 1} << "OUTRA MESA";
    }

    void existsNow()
    {
        QFETCH(int, policy);
        QFETCH(bool, answer);
        QFETCH(int, outcome);
        QFETCH(QList<int>, counts);
        QFETCH(QString, name);
        anotherDeskInserts("900");
        prompts->confirmAnswers << answer;
        ResultsImporter importer(*fixture->certificates);
        importer.setExistingRows(ResultsImporter::ExistingRows(policy));
        // The look-up finds no row for 900, because the trigger makes it during the insert itself.
        // The two lines around it show that the rest of the file is treated as usual: under every
        // policy but Stop both are added.
        QCOMPARE(int(importBytes(importer, "800;RG;ANTES;1;2;3;4;5;\n900;RG;DESTA MESA;1;2;3;4;5;\n"
                                           "901;RG;DEPOIS;1;2;3;4;5;\n")),
                 outcome);
        QCOMPARE((QList<int>{importer.rowsAdded(), importer.rowsOverwritten(), importer.rowsKept()}), counts);
        QCOMPARE(importer.stoppedAtLine(), outcome == int(ResultsImporter::Outcome::Stopped) ? 2 : 0);
        QCOMPARE(prompts->shown.size(), policy == int(ResultsImporter::ExistingRows::Ask) ? 1 : 0);
        // One row, whatever the policy: the line must become an update of the other desk's row or
        // be dropped, and not end as a second certificate for the candidate.
        QCOMPARE(count("NUM_INSCRICAO = '900'"), 1);
        QCOMPARE(stored("900").value("NOME_INTERESSADO").toString(), name);
        QCOMPARE(stored("901").isEmpty(), outcome == int(ResultsImporter::Outcome::Stopped));
    }

    // The rows of a group go to the engine through its own API; what they
    // store is what the same lines store through Qt's driver, one by one
    // (a group that meets a row made meanwhile runs so), value for value.
    void groupsStoreWhatLinesStore()
    {
        const QByteArray lines = "id_inscricao\n"
                                 "9;100;A OUTRA MESA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                 "9;101;JOS\xC9 D'\xC1VILA \"Z\xC9\"\tJR;M\xC3" "E;RG\\1;SSP;ZV;R;1;;B;C;7;ZV;123.456.789-01;"
                                 "07/03/1995;500.5;600,25;NULL;;1.5e2;S;T;ENTIDADE\n"
                                 "9;102;" + QByteArray(130, 'N') + ";;;;;;;;;;;;. -;31/12/1999 10:30:15;-4.5;+4;0;0,0;NULL;;;\n"
                                 "9;103;ANA;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;NULL;01/01/2000;1;2;3;4;5;NULL;NULL;NULL\n";
        ResultsImporter alone(*fixture->certificates);
        alone.setExistingRows(ResultsImporter::ExistingRows::Overwrite);
        anotherDeskInserts("100");  // the group meets it and runs again line by line
        QCOMPARE(importBytes(alone, lines), ResultsImporter::Outcome::Completed);
        // The trigger has done its work once the first run is over. Left in place it would also
        // meet number 100 in the second run, which would then go line by line as well, and the
        // test would compare a path with itself.
        exec(fixture->conn.name(), fixture->conn.dialect() == Dialect::Sqlite ? "DROP TRIGGER another"
                                                                              : "DROP TRIGGER another ON ENEM_CERTIFICADO");
        ResultsImporter grouped(*fixture->certificates);
        // The same lines under another year have free keys, so all four are inserted as one group
        // with nothing to overwrite.
        QCOMPARE(importBytes(grouped, lines, "2013"), ResultsImporter::Outcome::Completed);
        QCOMPARE(grouped.rowsAdded(), 4);
        // These columns hold the year of the run, which differs on purpose between the two, so
        // they are taken out before the rows are compared.
        const QStringList years{"ANO", "ANO_1", "ANO_2", "ANO_3", "ANO_4"};
        // 100 is left out: its row for 2012 was made by the trigger and then overwritten, so it is
        // not an insert to compare with.
        for (const QString number : {"101", "102", "103"}) {
            QVariantMap one = storedIn(number, "2012"), other = storedIn(number, "2013");
            // Without this check two missing rows would compare as equal empty maps and the test
            // would pass on nothing.
            QVERIFY(!one.isEmpty());
            for (const QString &column : years) {
                one.remove(column);
                other.remove(column);
            }
            QCOMPARE(other, one);
        }
    }

    // A sequential input shows what it is only as it is read: the run stops
    // at the line that shows it, with the lines before it saved.
    void sequentialInputRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("saved");
        // The array's size is used, less one for the closing zero, because the text has a zero
        // byte in its third line and would otherwise be cut there.
        static const char nulOnLine3[] = "1;RG;A;1;2;3;4;5;\n2;RG;B;1;2;3;4;5;\n3;RG;\0;1;2;3;4;5;\n";
        QTest::newRow("NUL on line 3") << QByteArray(nulOnLine3, sizeof nulOnLine3 - 1) << 3 << 2;
        QTest::newRow("no line end at once") << QByteArray(100000, 'x') << 1 << 0;
    }

    void sequentialInputRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(int, saved);
        // Passed to importLines() directly and not through importBytes(), whose buffer can be
        // searched ahead. There the same bytes would be refused before anything was saved.
        SequentialBuffer input(bytes);
        ResultsImporter importer(*fixture->certificates);
        // With groups of one line, each good line is committed before the next is read, so the two
        // lines before the zero byte are in the database when the run stops.
        importer.setGroupLimits(1, 0);
        QCOMPARE(importer.importLines(input, "2012"), ResultsImporter::Outcome::FileRefused);
        QCOMPARE(importer.stoppedAtLine(), line);
        QCOMPARE(importer.rowsSaved(), saved);
        QCOMPARE(count("ANO = '2012'"), saved);
        QVERIFY2(importer.error().contains(QStringLiteral("a linha %1").arg(line)), qPrintable(importer.error()));
        QCOMPARE(importer.error().endsWith(QStringLiteral("Nada foi gravado.")), saved == 0);
    }

    // A birth date that is not a date stops the run at its line; earlier rows stay.
    void saveFailureStops()
    {
        // The date on the third line is written year first. The line check lets it through, since
        // it looks at number, name, grades and control characters, and the failure comes when the
        // row is saved. That is why the run stops there instead of listing the line as rejected
        // and going on.
        const QByteArray longLines = "id_inscricao\n"
                                     "9;800;PRIMEIRA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                     "9;900;DATA RUIM;;;;;;;;;;;;;1995-03-07;1;2;3;4;5;S;T;E\n"
                                     "9;950;NUNCA LIDA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n";
        ResultsImporter importer(*fixture->certificates);
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QCOMPARE(importBytes(importer, longLines), ResultsImporter::Outcome::SaveFailed);
        QCOMPARE(errors.count(), 1);
        const QString failure = errors.at(0).at(0).toString();
        QVERIFY2(failure.startsWith(QString::fromUtf8("Não foi possível salvar Certificado! ")), qPrintable(failure));
        QVERIFY(failure.contains("1995-03-07"));
        QVERIFY(!stored("800").isEmpty());
        QVERIFY(stored("900").isEmpty());
        QVERIFY(stored("950").isEmpty());
        // The header counts as a line, so the figures are header, 800 and the failing 900. The
        // line after them is not read.
        QCOMPARE(importer.linesRead(), 3);
        // The failed row must not stay half written in the dataset, or whatever uses it next would
        // find it in the middle of an edit.
        QVERIFY(!fixture->certificates->dataset().isEditing());
        QCOMPARE(finalView(), QStringList({"800"}));  // what was saved before the failure is shown
    }

    // A registration number longer than its column, or a field holding a
    // control character, is rejected like any invalid line; the valid line
    // beside it is saved and shown, and a second run finds it again.
    void keysThatCannotBeStored_data()
    {
        QTest::addColumn<QByteArray>("rejected");
        QTest::addColumn<bool>("longLayout");
        QTest::newRow("24-digit number") << QByteArray("123456789012345678901234;RG;ANA;1;2;3;4;5;") << false;
        // Cut to 20 places, these two numbers would be the same, and the second candidate would be
        // taken for the first. They are rejected instead, so neither reaches the table.
        QTest::newRow("numbers sharing their first 20 digits")
            << QByteArray("123456789012345678901;RG;ANA;1;2;3;4;5;\n123456789012345678902;RG;BIA;1;2;3;4;5;") << false;
        QTest::newRow("control character in the number") << QByteArray("12\x01" "34;RG;ANA;1;2;3;4;5;") << false;
        QTest::newRow("end mark in the name") << QByteArray("1234;RG;AN\x1a" "A;1;2;3;4;5;") << false;
        QTest::newRow("control character in the mother's name")
            << QByteArray("9;1234;ANA;MA\x02" "E;RG;SSP;ZV;R;1;C;B;CID;7;UF;1;07/03/1995;1;2;3;4;5;S;T;E") << true;
    }

    void keysThatCannotBeStored()
    {
        QFETCH(QByteArray, rejected);
        QFETCH(bool, longLayout);
        const QByteArray valid = longLayout ? "9;1;VALIDA;M;RG;SSP;ZV;R;1;C;B;CID;7;UF;1;07/03/1995;1;2;3;4;5;S;T;E"
                                            : "1;RG;VALIDA;1;2;3;4;5;";
        // The header line is put in front just for the long layout, since it is what makes the
        // importer read the file that way.
        const QByteArray file = (longLayout ? QByteArray("id_inscricao\n") : QByteArray()) + valid + "\n" + rejected + "\n";
        QStringList rejectedLines;
        for (const QByteArray &l : rejected.split('\n'))
            rejectedLines << decodeWindows1252(l);

        // The first run stores the valid line and the second must find it again, which shows that
        // a stored number reads back as the key it was written with. If a rejected line had been
        // stored as well, the second run would have more than one question.
        for (int run = 1; run <= 2; ++run) {
            prompts->clear();
            prompts->confirmAnswers << true;
            ResultsImporter importer(*fixture->certificates);
            QSignalSpy rejections(&importer, &ResultsImporter::lineRejected);
            QCOMPARE(importBytes(importer, file), ResultsImporter::Outcome::Completed);
            QStringList listed;
            for (const QList<QVariant> &e : rejections)
                listed << e.at(2).toString();
            QCOMPARE(listed, rejectedLines);
            QCOMPARE(prompts->shown.size(), run == 1 ? 0 : 1);  // the valid line is asked about again
            QCOMPARE(finalView(), QStringList({"1"}));
        }
        QSqlQuery q = exec(fixture->conn.name(), "SELECT COUNT(*) FROM ENEM_CERTIFICADO");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // Cancel stops between two lines (it is heard where the progress is
    // told, after a commit); the run ends as at the end of the file.
    void cancelBetweenLines()
    {
        ResultsImporter importer(*fixture->certificates);
        // One line to a group makes the run commit and tell its progress after the first line, and
        // the cancel is asked for from that very signal. With larger groups all three lines would
        // be read before the run could hear it.
        importer.setGroupLimits(1, ResultsImporter::defaultGroupMilliseconds);
        connect(&importer, &ResultsImporter::progressed, &importer, &ResultsImporter::requestCancel);
        QCOMPARE(importBytes(importer, "1;RG;A;1;2;3;4;5;\n2;RG;B;1;2;3;4;5;\n3;RG;C;1;2;3;4;5;\n"),
                 ResultsImporter::Outcome::Cancelled);
        QCOMPARE(importer.linesRead(), 1);
        QVERIFY(stored("2").isEmpty());
        QCOMPARE(finalView(), QStringList({"1"}));
    }

    // Good, rejected and existing lines under each answer a script can give,
    // and the dry run, which asks nothing and writes nothing.
    void existingRowsAndDryRun_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QList<int>>("counts");  // added, overwritten, kept, rejected
        QTest::addColumn<QList<int>>("rejectedAt");
        QTest::addColumn<QString>("name200");
        QTest::addColumn<QStringList>("view");
        using P = ResultsImporter::ExistingRows;
        using O = ResultsImporter::Outcome;
        QTest::newRow("overwrite") << int(P::Overwrite) << false << int(O::Completed) << QList<int>{2, 1, 0, 2}
                                   << QList<int>{2, 4} << "ANA NOVA" << QStringList{"200", "800", "802"};
        QTest::newRow("keep") << int(P::Keep) << false << int(O::Completed) << QList<int>{2, 0, 1, 2}
                              << QList<int>{2, 4} << "ANA ANTIGA" << QStringList{"800", "802"};
        QTest::newRow("stop") << int(P::Stop) << false << int(O::Stopped) << QList<int>{1, 0, 0, 1}
                              << QList<int>{2} << "ANA ANTIGA" << QStringList{"800"};
        QTest::newRow("dry run") << int(P::Ask) << true << int(O::SaveFailed) << QList<int>{2, 2, 0, 2}
                                 << QList<int>{3, 5} << "ANA ANTIGA" << QStringList();
        QTest::newRow("dry run, stop") << int(P::Stop) << true << int(O::Stopped) << QList<int>{1, 0, 0, 1}
                                       << QList<int>{3} << "ANA ANTIGA" << QStringList();
    }

    void existingRowsAndDryRun()
    {
        QFETCH(int, policy);
        QFETCH(bool, dryRun);
        QFETCH(int, outcome);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, rejectedAt);
        QFETCH(QString, name200);
        QFETCH(QStringList, view);
        seedExisting();
        // In the dry run 800 appears twice (existing the second time, as the
        // real run would find it) and the run stops at the bad birth date, as
        // the real run would.
        const QByteArray lines = dryRun ? "id_inscricao\n"
                                          "9;800;NOVO;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                          "9;NULL;SEM NUMERO;;;;;;;;;;;;;;1;2;3;4;5;S;T;E\n"
                                          "9;200;ANA NOVA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                          "9;801;NOTA RUIM;;;;;;;;;;;;;07/03/1995;1;x;3;4;5;S;T;E\n"
                                          "9;802;OUTRO;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                          "9;800;NOVO;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                          "9;803;DATA RUIM;;;;;;;;;;;;;1995-03-07;1;2;3;4;5;S;T;E\n"
                                          "9;804;MAIS UM;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                        : "800;RG;NOVO;1;2;3;4;5;\n"
                                          "NULL;RG;SEM NUMERO;1;2;3;4;5;\n"
                                          "200;RG;ANA NOVA;1;2;3;4;5;\n"
                                          "801;RG;NOTA RUIM;1;x;3;4;5;\n"
                                          "802;RG;OUTRO;1;2;3;4;5;\n";
        ResultsImporter importer(*fixture->certificates);
        importer.setExistingRows(ResultsImporter::ExistingRows(policy));
        importer.setDryRun(dryRun);
        QSignalSpy rejected(&importer, &ResultsImporter::lineRejected);
        QCOMPARE(int(importBytes(importer, lines)), outcome);
        QCOMPARE((QList<int>{importer.rowsAdded(), importer.rowsOverwritten(), importer.rowsKept(),
                             importer.linesRejected()}),
                 counts);
        QList<int> numbers;
        for (const QList<QVariant> &r : rejected)
            numbers << r.at(0).toInt();
        QCOMPARE(numbers, rejectedAt);
        QCOMPARE(rejected.at(0).at(1).toString(), QString::fromUtf8("sem número de inscrição"));
        // Holds because the number told with a rejected line is its place in the file, header
        // included: number 3 is at index 2 of the split text.
        QCOMPARE(rejected.at(0).at(2).toString(), QString::fromLatin1(lines.split('\n').at(rejectedAt.at(0) - 1)));
        if (rejectedAt.size() > 1)
            QCOMPARE(rejected.at(1).at(1).toString(), QString::fromUtf8("nota que não é número"));
        if (dryRun) {
            QVERIFY(stored("800").isEmpty());
            if (outcome == int(ResultsImporter::Outcome::SaveFailed))
                QVERIFY2(importer.error().startsWith("Não foi possível salvar Certificado! "), qPrintable(importer.error()));
        }
        const QMap<int, int> stopLine{{int(ResultsImporter::Outcome::Stopped), dryRun ? 4 : 3},
                                      {int(ResultsImporter::Outcome::SaveFailed), 8}};
        QCOMPARE(importer.stoppedAtLine(), stopLine.value(outcome, 0));
        QCOMPARE(stored("200").value("NOME_INTERESSADO").toString(), name200);
        QVERIFY(prompts->shown.isEmpty());
        QCOMPARE(finalView(), view);
    }

    // A file in UTF-8 is stored as it reads; the run says which code page it used.
    void utf8File_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF" "1;RG;JOS\xC3\x89;1;2;3;4;5;\n") << "UTF-8";
        QTest::newRow("UTF-8") << QByteArray("1;RG;JOS\xC3\x89;1;2;3;4;5;\n") << "UTF-8";
        QTest::newRow("Windows-1252") << QByteArray("1;RG;JOS\xC9;1;2;3;4;5;\n") << "Windows-1252";
    }

    void utf8File()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        ResultsImporter importer(*fixture->certificates);
        QSignalSpy found(&importer, &ResultsImporter::encodingFound);
        QCOMPARE(importBytes(importer, bytes), ResultsImporter::Outcome::Completed);
        QCOMPARE(stored("1").value("NOME_INTERESSADO").toString(), QString::fromUtf8("JOSÉ"));
        // Told once for a file, not for each line, and the name sent with the signal must be the
        // one the importer answers with afterwards.
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.at(0).at(0).toString(), encoding);
        QCOMPARE(encodingName(importer.encoding()), encoding);
    }

    // However many lines are rejected, the list stays readable: each line cut
    // to a readable length, and past its bound the list ends with the number
    // left out.
    void rejectedLinesList()
    {
        // With the long first line there are maxListedLines + 6 rejected lines: the list shows the
        // first maxListedLines and closes with one more that names the 6 left out. The
        // lineRejected signal has no such bound and comes for each of them.
        const int junk = ResultsImporter::maxListedLines + 5;
        QByteArray bytes = QByteArray(400, 'z') + "\n" + "1;RG;ANA;1;2;3;4;5;\n";
        for (int i = 0; i < junk; ++i)
            bytes += "junk\n";
        ResultsImporter importer(*fixture->certificates);
        QSignalSpy errors(&importer, &ResultsImporter::errorLine);
        QSignalSpy rejected(&importer, &ResultsImporter::lineRejected);
        QCOMPARE(importBytes(importer, bytes), ResultsImporter::Outcome::Completed);
        QCOMPARE(rejected.count(), junk + 1);
        QCOMPARE(rejected.at(0).at(2).toString(), QString(300, 'z') + QStringLiteral("..."));
        QCOMPARE(errors.count(), ResultsImporter::maxListedLines + 1);
        QCOMPARE(errors.at(0).at(0).toString(),
                 QString::fromUtf8("linha 1: sem número de inscrição: ") + QString(300, 'z') + QStringLiteral("..."));
        QCOMPARE(errors.at(1).at(0).toString(), QString::fromUtf8("linha 3: sem número de inscrição: junk"));
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("... e mais 6 linhas com erro, não listadas."));
        QCOMPARE(finalView(), QStringList({"1"}));
    }

    // The re-import question: Yes and No for one line, an answer for all the
    // lines after it in this run, or cancelling between two lines with what
    // was saved shown. The next run asks again.
    void reimportAnswers_data()
    {
        using A = ResultsImporter::ReimportAnswer;
        QTest::addColumn<QList<int>>("answers");  // empty: every box closed
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("view");
        const int done = int(ResultsImporter::Outcome::Completed);
        // 200 is answered Yes and 300 No; the boxes for 400 and 500 are closed, which counts as No
        // for that line and doesn't stop the run, so 600 is still added.
        QTest::newRow("Yes, No, then closed") << QList<int>{int(A::Yes), int(A::No)} << 4 << done
                                              << QStringList({"200", "600"});
        QTest::newRow("Yes to all") << QList<int>{int(A::YesToAll)} << 1 << done
                                    << QStringList({"200", "300", "400", "500", "600"});
        QTest::newRow("No, then No to all") << QList<int>{int(A::No), int(A::NoToAll)} << 2 << done
                                            << QStringList({"600"});
        // The cancel comes on the question about 300, so that line is not written, the following
        // ones are not read, and the Yes given to 200 before it stays saved.
        QTest::newRow("Yes, then cancel") << QList<int>{int(A::Yes), int(A::CancelImport)} << 2
                                          << int(ResultsImporter::Outcome::Cancelled) << QStringList({"200"});
    }

    void reimportAnswers()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(int, outcome);
        QFETCH(QStringList, view);
        seedExisting();
        const QByteArray lines = "200;RG;ANA NOVA;1;2;3;4;5;\n300;RG;BRUNO NOVO;1;2;3;4;5;\n"
                                 "400;RG;CARLA NOVA;1;2;3;4;5;\n500;RG;DIEGO NOVO;1;2;3;4;5;\n"
                                 "600;RG;NOVA;1;2;3;4;5;\n";
        prompts->askAnswers.append(answers);
        ResultsImporter importer(*fixture->certificates);
        QCOMPARE(int(importBytes(importer, lines)), outcome);
        QCOMPARE(prompts->shown.size(), questions);
        QCOMPARE(prompts->shown.first().kind, QStringLiteral("ask"));
        QCOMPARE(finalView(), view);
        QCOMPARE(stored("200").value("NOME_INTERESSADO").toString(),
                 view.contains("200") ? QStringLiteral("ANA NOVA") : QStringLiteral("ANA ANTIGA"));
        QCOMPARE(stored("300").value("NOME_INTERESSADO").toString(),
                 view.contains("300") ? QStringLiteral("BRUNO NOVO") : QStringLiteral("BRUNO ANTIGO"));
        QCOMPARE(stored("600").isEmpty(), !view.contains("600"));

        // Clearing the prompter takes away the answers too, so in the second run each box is
        // closed. The same importer is used on purpose: a "to all" answer kept from the first run
        // would keep the questions from being asked.
        prompts->clear();
        QCOMPARE(int(importBytes(importer, lines)), int(ResultsImporter::Outcome::Completed));
        // The four seeded candidates exist in any case; 600 exists just when the first run got as
        // far as adding it.
        QCOMPARE(prompts->shown.size(), view.contains("600") ? 5 : 4);  // every candidate that now exists
    }

    // While the question is open the progress window, which is not modal,
    // shows the line asked about.
    void progressWhileAsking()
    {
        seedExisting();
        const QString path = dir.filePath("asking.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("600;RG;NOVA;1;2;3;4;5;\n200;RG;ANA NOVA;1;2;3;4;5;\n");
        f.close();
        ImportPage page(fixture->desk);
        page.show();
        page.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
        prompts->fileAnswers << path;
        QStringList seen;
        // Called by the prompter at the moment a box appears, so it sees the window in the middle
        // of the run. A failed QVERIFY here leaves just this function; the test is still marked as
        // failed, and the comparison of seen below fails too.
        prompts->onShown = [&](const ScriptedPrompter::Shown &shown) {
            if (shown.kind != "ask")
                return;
            auto *progress = page.findChild<QDialog *>("ImportProgress");
            QVERIFY(progress && progress->isVisible() && !progress->isModal());
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(page.isImporting());
            seen << progress->findChild<QLabel *>("lbLinhasLidas")->text()
                 << progress->findChild<QLabel *>("lbRegistrosGravados")->text();
        };
        page.sbImportarClick();
        QCOMPARE(seen, QStringList({"2", "1"}));
        QVERIFY(!page.isImporting());
    }

    // The run says why; the tab shows it in an error box.
    void fileThatCannotBeOpened()
    {
        ResultsImporter importer(*fixture->certificates);
        QCOMPARE(importer.importFile(dir.filePath("missing.txt"), "2012"), ResultsImporter::Outcome::FileNotOpened);
        QVERIFY(!importer.error().isEmpty());
        // The importer shows no box of its own; it keeps the reason in error(), so it can also be
        // used where there is no window.
        QVERIFY(prompts->shown.isEmpty());

        ImportPage page(fixture->desk);
        page.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
        prompts->fileAnswers << dir.filePath("missing.txt");
        page.sbImportarClick();
        QCOMPARE(prompts->shown.size(), 2);  // the file dialog, then the error
        QCOMPARE(prompts->shown.last().kind, QStringLiteral("error"));
        QCOMPARE(prompts->lastText(), importer.error());
    }

    // ------------------------------------------------------------ the tab

    void pageChecksYearAndDialog()
    {
        ImportPage page(fixture->desk);
        auto *year = page.findChild<QLineEdit *>("meAnoCertificado");
        auto *memo = page.findChild<QPlainTextEdit *>("MemoLinhasErro");
        QVERIFY(year && memo);
        // The empty field shows four blank places, one for each digit of the year, so its
        // displayed text is not empty, and a check for an empty year can't rest on it.
        QCOMPARE(year->displayText(), QStringLiteral("    "));
        memo->setPlainText("from the last run");

        page.sbImportarClick();  // blank year: the list is kept, no dialog
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QStringLiteral("notice"));
        QCOMPARE(prompts->lastText(), QStringLiteral("Informe o ano!"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("from the last run"));

        prompts->clear();
        // Two digits are enough to get past the year check; the run then uses the year as it
        // stands, as pageRunsTheImport() shows. No file answer is queued, so the dialog counts as
        // cancelled.
        year->setText("12");
        page.sbImportarClick();  // dialog cancelled: the list was cleared
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown.first().kind, QStringLiteral("open"));
        QCOMPARE(prompts->shown.first().title, QStringLiteral("resultados"));  // starts where the last results file was
        QCOMPARE(prompts->lastText(), QStringLiteral("Documentos de texto (*.txt);;Documentos de texto (*.csv);;"
                                                     "Todos os arquivos (*.*)"));
        QVERIFY(memo->toPlainText().isEmpty());

        QSignalSpy quit(&page, &ImportPage::quitRequested);
        page.findChild<QPushButton *>("sbSair")->click();
        QCOMPARE(quit.count(), 1);
    }

    // "Simular (não grava)": the error list and the summary, no question
    // asked, nothing saved, an empty grid.
    void pageDryRun()
    {
        seedExisting();
        ImportPage page(fixture->desk);
        page.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
        auto *simulate = page.findChild<QCheckBox *>("ckSimular");
        QVERIFY(simulate);
        QCOMPARE(simulate->text(), QString::fromUtf8("Simular (não grava)"));
        simulate->setChecked(true);
        prompts->fileAnswers << dataFile("short.txt");
        page.sbImportarClick();
        QCOMPARE(page.findChild<QPlainTextEdit *>("MemoLinhasErro")->toPlainText(),
                 QString::fromUtf8("linha 2: nota que não é número: 1001;RG2;SEM PONTO FINAL;500;600;700;800;900"));
        QCOMPARE(prompts->shown.last().kind, QStringLiteral("information"));
        // The three lines of the short file again: 1000 is new, 200 exists and the second line is
        // rejected. Existing lines are one figure here, since a dry run doesn't ask whether they
        // would be overwritten or kept.
        QCOMPARE(prompts->lastText(),
                 QString::fromUtf8("Simulação: nada foi gravado.\nLinhas lidas: 3\nNovas: 1\nExistentes: 1\nRejeitadas: 1\n"
                                   "\nAs linhas rejeitadas estão em \"Linhas do arquivo não geradas (com erro)\", cada "
                                   "uma com o seu número no arquivo e o motivo.\n"));
        QVERIFY(stored("1000").isEmpty());
        QCOMPARE(stored("200").value("NOME_INTERESSADO").toString(), QStringLiteral("ANA ANTIGA"));
        QCOMPARE(page.findChild<QTableView *>("dbgCertificados")->model()->rowCount(), 0);
    }

    // At the end of a run the tab says what it did in a box: where it
    // stopped, the counts the command line gives, and where the rejected
    // lines are listed with their reasons.
    void pageEndOfRunBox_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("box");
        const QString listed = QString::fromUtf8("\nAs linhas rejeitadas estão em \"Linhas do arquivo não geradas (com "
                                                 "erro)\", cada uma com o seu número no arquivo e o motivo.\n");
        QTest::newRow("whole file") << QByteArray("800;RG;NOVO;1;2;3;4;5;\nNULL;RG;X;1;2;3;4;5;\n200;RG;ANA;1;2;3;4;5;\n")
                                    << "Linhas lidas: 3\nGravadas novas: 1\nSobrescritas: 0\nMantidas: 1\nRejeitadas: 1\n" + listed;
        // The line that could not be saved is told by the sentence on top and is not among the
        // rejected ones, so that figure is 0 and the hint about the list is left out.
        QTest::newRow("stopped at a failed save")
            << QByteArray("id_inscricao\n9;800;NOVO;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                          "9;801;DATA RUIM;;;;;;;;;;;;;1995-03-07;1;2;3;4;5;S;T;E\n")
            << QString::fromUtf8("Importação parada na linha 3.\n\n"
                                 "Linhas lidas: 3\nGravadas novas: 1\nSobrescritas: 0\nMantidas: 0\nRejeitadas: 0\n");
    }

    void pageEndOfRunBox()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, box);
        seedExisting();
        const QString path = dir.filePath("box.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(lines);
        f.close();
        ImportPage page(fixture->desk);
        page.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
        prompts->fileAnswers << path;
        page.sbImportarClick();  // 200 exists: the question is answered No
        // The summary is the last box, after the file dialog and any question or error, so the
        // test looks at the end of the list and not at a fixed place.
        QCOMPARE(prompts->shown.last().kind, QStringLiteral("information"));
        QCOMPARE(prompts->lastText(), box);
    }

    // A year with blank places is used as it stands: the text keeps them and
    // the numeric years read the digits.
    void pageRunsTheImport()
    {
        ImportPage page(fixture->desk);
        page.findChild<QLineEdit *>("meAnoCertificado")->setText("12");
        prompts->fileAnswers << dataFile("short.txt");
        page.sbImportarClick();
        QCOMPARE(page.findChild<QPlainTextEdit *>("MemoLinhasErro")->toPlainText(),
                 QString::fromUtf8("linha 2: nota que não é número: 1001;RG2;SEM PONTO FINAL;500;600;700;800;900"));
        QSqlQuery q = exec(fixture->conn.name(), "SELECT ANO, ANO_1 FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = ?", {"1000"});
        QVERIFY(q.next());
        // The text column keeps the two blank places typed by nobody, while ANO_1 is a number and
        // reads as 12. A search by year has to use the padded text to find these rows.
        QCOMPARE(q.value(0).toString(), QStringLiteral("12  "));
        QCOMPARE(q.value(1).toInt(), 12);
        QCOMPARE(page.findChild<QTableView *>("dbgCertificados")->model()->rowCount(), 2);
        QCOMPARE(page.findChild<QLabel *>("lbCodificacao")->text(), QStringLiteral("Arquivo lido como Windows-1252"));
    }
};

// The page tests need a QApplication, which this macro builds before it runs the tests. The moc
// file has to be included here because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_MAIN(TstImport)
#include "tst_import.moc"
