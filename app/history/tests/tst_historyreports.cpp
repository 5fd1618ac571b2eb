// The history as the office reads it, on both engines: an import and a
// re-import as they are recorded, the listing of vellacor-cli history read
// back as CSV by Python, and a person's own data (vellacor-cli titular)
// holding that person's rows and nothing about anyone else, read back by
// poppler and Python.

#include "certificatedataset.h"
#include "historylisting.h"
#include "printregister.h"
#include "resultsimporter.h"
#include "testdb.h"
#include "testdesk.h"
#include "titular.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

// Names 24 columns; resultsLine must give its fields in the same number and order.
const QByteArray ResultsHeader = "id_candidato;id_inscricao;nome;nome_mae;documento;orgao;uf;endereco;numero;complemento;"
                                 "bairro;cidade;cep;uf_end;cpf;dt_nascimento;n1;n2;n3;n4;n5;situacao;tp_ensino;entidade\r\n";

// Only the registration, name, CPF and first grade vary, so two lines for one candidate differ
// just where a test wants them to. The grade is text as in the file, with a decimal comma. The
// complement is blank and the fourth grade is the word NULL.
QByteArray resultsLine(const QString &registration, const QString &name, const QString &cpf, const QString &grade)
{
    return QStringLiteral("1;%1;%2;MAE;RG1;SSP;ZV;RUA;10;;CENTRO;ZELVARIA;70000000;ZV;%3;01/03/1995;%4;500;600;NULL;700;"
                          "CONCLUIDO;1;SECRETARIA\r\n")
        .arg(registration, name, cpf, grade)
        .toUtf8();
}

// The file object goes out of scope on return, which flushes and closes the file before the caller
// uses the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

// The results lines carry no year, so it is given beside the path. A new importer for each call
// keeps the choice about existing rows from reaching the next import.
void import(TestDesk &desk, const QString &path, ResultsImporter::ExistingRows existing)
{
    ResultsImporter importer(*desk.certificates);
    importer.setExistingRows(existing);
    QCOMPARE(importer.importFile(path, "2012"), ResultsImporter::Outcome::Completed);
}

// Returns standard output only. When the program does not start or runs past 60 seconds, the
// marker text comes back and exitCode keeps the caller's value.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    // Ends the input: a script that reads standard input to its end would otherwise wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return QStringLiteral("(did not finish)");
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString cli()
{
    return QStringLiteral(VELLACOR_BIN_DIR "/vellacor-cli");
}

} // namespace

// Each test runs once per engine row and starts from a fresh database, so the counts below depend
// only on what that test writes. The temporary directory is shared by all of them.
class TstHistoryReports : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:

    // New rows carry every value the line wrote; a re-import only the values
    // it changed, the emptied registry text among them; a candidate kept
    // leaves nothing.
    void anImportAndAReimportAreRecorded_data() { addEngineRows(); }
    // Three imports of the same two candidates. Only 111 has a different grade in the second file,
    // so 222 shows what an unchanged line leaves behind.
    void anImportAndAReimportAreRecorded()
    {
        QFETCH(int, engine);
        TestDesk desk(freshDatabase(Dialect(engine), dir, true));
        desk.activate();
        desk.desk.setUser(1001);
        import(desk, writeFile(dir, "a.txt", ResultsHeader + resultsLine("111", "ANA", "12345678901", "450,5") +
                                                 resultsLine("222", "BIA", "98765432100", "480")),
               ResultsImporter::ExistingRows::Ask);
        const QList<history::Change> imported = history::changes(desk.conn.name(), {.registration = "111"});
        QVERIFY(imported.size() > 10);
        for (const history::Change &c : imported) {
            QCOMPARE(c.action, history::actions::Import);
            QCOMPARE(c.user, QString("1001"));
            QVERIFY(c.before.isNull());
        }
        // Written past the importer: it adds one change of its own and gives the later overwrite a
        // registry text to empty.
        exec(desk.conn.name(), "UPDATE ENEM_CERTIFICADO SET REGISTROS = 'Registrado no livro 1.' WHERE NUM_INSCRICAO = '111'");

        const QString again = writeFile(dir, "b.txt", ResultsHeader + resultsLine("111", "ANA", "12345678901", "455") +
                                                          resultsLine("222", "BIA", "98765432100", "480"));
        import(desk, again, ResultsImporter::ExistingRows::Keep);
        // The one extra change is the UPDATE above; the import that keeps existing rows added
        // none.
        QCOMPARE(history::changes(desk.conn.name(), {.registration = "111"}).size(), imported.size() + 1);
        import(desk, again, ResultsImporter::ExistingRows::Overwrite);
        const QList<history::Change> overwritten = history::changes(desk.conn.name(), {.registration = "111"});
        QStringList columns;
        // Changes come newest first, so the first two are the overwrite's: the grade from 450.5 to
        // 455 and the emptied registry text.
        for (const history::Change &c : overwritten.mid(0, 2)) {
            QCOMPARE(c.action, history::actions::ImportOverwrite);
            columns << c.column;
        }
        QCOMPARE(columns, QStringList({"NOTA_1", "REGISTROS"}));
        QCOMPARE(overwritten[0].before.toDouble(), 450.5);
        QCOMPARE(overwritten[0].after.toDouble(), 455.0);
        QVERIFY(overwritten[1].after.isNull());
        // The other candidate's line wrote the same values again: nothing changed, nothing recorded.
        QCOMPARE(history::changes(desk.conn.name(), {.registration = "222"}).first().action, history::actions::Import);
        // By now the history holds inserts, a direct UPDATE and an overwrite, so the chain is
        // checked across all three kinds of write.
        QVERIFY(history::verifyChain(desk.conn.name()).whole());
    }

    // Values with the separator, quotes and line breaks survive the CSV;
    // the text lists the same values as the desk shows them.
    void theListingReadsBack_data() { addEngineRows(); }
    // One row is inserted and then updated with a text holding a semicolon, quotes and a line
    // break. Python's own CSV reader takes the listing apart, so a quoting mistake is not hidden
    // by reading it back with the code that wrote it.
    void theListingReadsBack()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        {
            Connection conn(s, "tst");
            history::setUser(conn.name(), "1001");
            exec(conn.name(), "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE, NOTA_1) VALUES ('9', '2012', 1, 500)");
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET REGISTROS = ?, NOTA_1 = ? WHERE NUM_INSCRICAO = '9'",
                 {QString("Livro 1; folha \"2\"\nPasta 3"), 612.5});
        }
        // Neither exit code expected below, so a first run that never finishes cannot pass for
        // success.
        int code = -1;
        const QString ini = writeIni(dir, s);
        const QString csv = run(cli(), {"history", "--config", ini, "--registration", "9", "--format", "csv"}, &code);
        QCOMPARE(code, 0);
        const QString read = run("python3", {"-c", "import csv, sys\n"
                                                   "rows = list(csv.DictReader(sys.stdin, delimiter=';'))\n"
                                                   "for r in rows[:2]: print(r['coluna'] + '=' + repr(r['antes']) + '>' + repr(r['depois']))\n"
                                                   "print(len(rows), rows[0]['usuario'], rows[0]['acao'])"},
                                 nullptr, csv.toUtf8());
        // Six rows: four values from the INSERT and two from the UPDATE, the newest first. The
        // null registry text reads as '' and the grade keeps its decimal point, while the text
        // listing below shows (vazio) and 612,5.
        QCOMPARE(read, QString("NOTA_1='500'>'612.5'\nREGISTROS=''>'Livro 1; folha \"2\"\\nPasta 3'\n6 1001 ALTERACAO\n"));

        const QString text = run(cli(), {"history", "--config", ini, "--registration", "9", "--user", "1001"}, &code);
        QCOMPARE(code, 0);
        // The key is registration, year and campus, as inserted above.
        QVERIFY2(text.contains("Alteração — candidato 9/2012/1 — usuário 1001"), qPrintable(text));
        QVERIFY2(text.contains("    NOTA_1: 500 -> 612,5\n"), qPrintable(text));
        QVERIFY2(text.contains("    REGISTROS: (vazio) -> Livro 1; folha \"2\" / Pasta 3\n"), qPrintable(text));
        // February has no 31st: the command must end with code 2 and print nothing, rather than
        // list with some other date.
        QCOMPARE(run(cli(), {"history", "--config", ini, "--registration", "9", "--since", "31/02/2012"}, &code), QString());
        QCOMPARE(code, 2);
    }

    // The holder of a CPF gets the rows of every campus and year with it,
    // their prints and their history, and nothing of another candidate nor
    // who of the staff wrote.
    void thePersonsOwnDataHoldThatPersonOnly_data() { addEngineRows(); }
    // Two people with rows that are easy to mix up: one CPF is stored in two forms, and one
    // registration number belongs to both people. The report is made for the first person and then
    // searched for anything that belongs to the second or to the staff.
    void thePersonsOwnDataHoldThatPersonOnly()
    {
        QFETCH(int, engine);
        const DatabaseSettings s = freshDatabase(Dialect(engine), dir, true);
        {
            Connection conn(s, "tst");
            history::setUser(conn.name(), "1001");
            const char *insert = "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, CPF, ANO, CODUNIDADE, NOTA_1) "
                                 "VALUES (?, ?, ?, ?, ?, ?)";
            exec(conn.name(), insert, {"111", "ANA SOUZA", "12345678901", "2012", 1, 500.0});
            // The same CPF with punctuation, in another year and campus; the report must find both
            // forms.
            exec(conn.name(), insert, {"333", "ANA SOUZA", "123.456.789-01", "2013", 2, 610.0});
            exec(conn.name(), insert, {"222", "ZULMIRA PRADO", "98765432100", "2012", 1, 700.0});
            // Same registration and year as the first person's row, with only the campus
            // different. Prints or history picked by number and year alone would bring this person
            // into the report.
            exec(conn.name(), insert, {"111", "ZULMIRA PRADO", "98765432100", "2012", 2, 710.0});
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 520 WHERE NUM_INSCRICAO = '111' AND CODUNIDADE = 1");
            // Changes both rows of the other person, so there is an update history that must stay
            // out.
            exec(conn.name(), "UPDATE ENEM_CERTIFICADO SET NOTA_1 = 720 WHERE CPF = '98765432100'");
            const verification::PrintRegister reg(conn.name());
            verification::PrintEntry e;
            e.registration = "111";
            e.year = "2012";
            e.campus = 1;
            e.document = verification::documents::Certificate;
            e.printedName = "Ana Souza";
            e.code = "ABCDEFGHJKMNPQR7";
            reg.record({e}, 1001, "ESTACAO-SECRETA");
            // The first print is cancelled and the next one recorded under a new code, so the
            // report has to show one print as cancelada and one as valida.
            reg.cancel(e.code, "Folha rasgada");
            e.code = "BCDEFGHJKMNPQRS8";
            reg.record({e}, 1001, "ESTACAO-SECRETA");
            // The entry is reused: year, campus and document stay as set above, and only the
            // registration, name and code change.
            e.registration = "222";
            e.printedName = "Zulmira Prado";
            e.code = "CDEFGHJKMNPQRST9";
            reg.record({e}, 1001, "ESTACAO-SECRETA");
        }
        const QString ini = writeIni(dir, s);
        // The engine number keeps the two runs' reports apart in the shared directory.
        const QString pdf = dir.filePath(QStringLiteral("ana-%1.pdf").arg(engine));
        int code = -1;
        run(cli(), {"titular", "--config", ini, "--cpf", "123.456.789-01", "-o", pdf}, &code);
        QCOMPARE(code, 0);

        // Prints one line per certificate: its key, the current grade, the prints with their
        // state, and the distinct columns in its history. Sorting the set makes the columns
        // comparable whatever the order of the changes.
        const QString summary = run("python3", {"-c", "import json, sys\n"
                                                      "d = json.load(open(sys.argv[1]))\n"
                                                      "for c in d['certificados']:\n"
                                                      "  print(c['num_inscricao'], c['ano'], c['campus']['codigo'], c['dados']['NOTA_1'],\n"
                                                      "        [(p['codigo'], p['situacao']) for p in c['emissoes']],\n"
                                                      "        sorted({a['coluna'] for a in c['alteracoes']}))\n",
                                                titular::jsonPathFor(pdf)});
        // Prints of one second in code order; their history without who printed them nor where (NUMMATRIC, ESTACAO).
        QCOMPARE(summary, QString("111 2012 1 520 [('ABCD-EFGH-JKMN-PQR7', 'cancelada'), ('BCDE-FGHJ-KMNP-QRS8', 'valida')] "
                                  "['ANO', 'CANCELADO_EM', 'CODIGO', 'CODUNIDADE', 'CPF', 'DOCUMENTO', 'MOMENTO', "
                                  "'MOTIVO_CANCELAMENTO', 'NOME_IMPRESSO', 'NOME_INTERESSADO', 'NOTA_1', 'NUM_INSCRICAO']\n"
                                  "333 2013 2 610 [] ['ANO', 'CODUNIDADE', 'CPF', 'NOME_INTERESSADO', 'NOTA_1', 'NUM_INSCRICAO']\n"));
        // The whole JSON is searched as text, so a value under a key the script above does not
        // read is found too.
        QFile json(titular::jsonPathFor(pdf));
        QVERIFY(json.open(QIODevice::ReadOnly));
        const QString jsonText = QString::fromUtf8(json.readAll());
        // simplified turns line breaks and runs of spaces into single spaces, so a phrase that
        // wraps on the page still matches.
        const QString pdfText = run("pdftotext", {"-enc", "UTF-8", pdf, "-"}).simplified();
        QVERIFY2(pdfText.contains("Dados pessoais do titular do CPF 123.456.789-01"), qPrintable(pdfText));
        QVERIFY2(pdfText.contains("ANA SOUZA") && pdfText.contains("ABCD-EFGH-JKMN-PQR7"), qPrintable(pdfText));
        // The other person's name in both spellings, CPF and print code, then the staff number and
        // the workstation given to the register.
        QStringList someoneElses{"ZULMIRA", "Zulmira", "98765432100", "CDEF-GHJK", "1001", "ESTACAO-SECRETA"};
        // This machine's name must not appear either. Names under four characters are skipped,
        // since they could turn up inside ordinary words.
        if (QSysInfo::machineHostName().size() >= 4)
            someoneElses << QSysInfo::machineHostName();
        for (const QString &someoneElse : someoneElses) {
            QVERIFY2(!jsonText.contains(someoneElse), qPrintable(someoneElse));
            QVERIFY2(!pdfText.contains(someoneElse), qPrintable(someoneElse));
        }

        // Nobody with the CPF: nothing written.
        const QString nobody = dir.filePath("nobody.pdf");
        // A CPF that no row has: exit code 1, and neither the PDF nor its JSON companion may be
        // left on disk.
        run(cli(), {"titular", "--config", ini, "--cpf", "11111111111", "-o", nobody}, &code);
        QCOMPARE(code, 1);
        QVERIFY(!QFile::exists(nobody) && !QFile::exists(titular::jsonPathFor(nobody)));
    }
};

QTEST_MAIN(TstHistoryReports)
#include "tst_historyreports.moc"
