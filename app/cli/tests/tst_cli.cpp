// vellacor-cli run as a program against SQLite and the test PostgreSQL
// server: the import's exit codes and summary, its dry run (the database
// unchanged), the print (the same PDF as the preview's "Salvar PDF") and the
// export read back by openpyxl, python-docx and as text.

#include "certificatedataset.h"
#include "certificatetexts.h"
#include "cutproxy.h"
#include "earlierfile.h"
#include "printjobpreview.h"
#include "printpreview.h"
#include "printworkflow.h"
#include "readonlyfile.h"
#include "testdb.h"
#include "testdesk.h"
#include "testrows.h"
#include "users.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlError>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <cstring>

using namespace vellacor;
using namespace vellacor::testing;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

// An issue date the print takes without asking: today's, in words.
const QString issued = DataExtenso(QDate::currentDate());

const char *tableReader = R"(
import json, sys
path = sys.argv[1]
if path.endswith(".xlsx"):
    import openpyxl
    rows = [[c for c in r] for r in openpyxl.load_workbook(path).active.iter_rows(values_only=True)]
else:
    import docx
    rows = [[c.text for c in r.cells] for r in docx.Document(path).tables[0].rows]
print(json.dumps(rows))
)";

// A PDF as poppler reads it: every word with its box, and every page drawn
// in grey, without the moment of creation. (The bytes themselves differ
// between two runs of the same job: that moment, and the order in which the
// fonts are written.)
QByteArray printedForm(const QString &pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    QByteArray form;
    for (const QByteArray &line : text.readAllStandardOutput().split('\n'))
        if (!line.contains("CreationDate"))
            form += line + '\n';
    const QString root = pdf + QStringLiteral(".page");
    QProcess draw;
    draw.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-gray"), pdf, root});
    draw.waitForFinished(60000);
    const QFileInfo info(root);
    const QStringList pages = QDir(info.path()).entryList({info.fileName() + QStringLiteral("*.pgm")}, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        QFile f(QDir(info.path()).filePath(page));
        f.open(QIODevice::ReadOnly);
        form += f.readAll();
        f.remove();
    }
    return pages.isEmpty() ? QByteArray() : form;
}

} // namespace

class TstCli : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    DatabaseSettings db;
    QString ini;


    // Starts vellacor-cli with `args` on the settings `config` (the test's
    // own by default), without the environment variables `unset`.
    void startCli(QProcess &p, const QStringList &args, const QString &config = {}, const QStringList &unset = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELLACOR_CONFIG"), config.isEmpty() ? ini : config);
        for (const QString &name : unset)
            env.remove(name);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-cli"), args);
    }

    Run cli(const QStringList &args, const QStringList &unset = {})
    {
        QProcess p;
        startCli(p, args, {}, unset);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // What a dry run must leave as it was: the SQLite file's bytes, or every
    // stored certificate row on PostgreSQL.
    QByteArray snapshot()
    {
        if (db.driver == Dialect::Sqlite) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
                QFile f(db.name + suffix);
                if (f.open(QIODevice::ReadOnly))
                    hash.addData(f.readAll());
            }
            return hash.result();
        }
        Connection c(db, QStringLiteral("snapshot"));
        QSqlQuery q(c.database());
        q.exec(QStringLiteral("SELECT * FROM ENEM_CERTIFICADO ORDER BY NUM_INSCRICAO, ANO, CODUNIDADE"));
        QByteArray rows;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                rows += q.value(i).toString().toUtf8() + '|';
        return rows;
    }

    QString storedName(const QString &number)
    {
        Connection c(db, QStringLiteral("read"));
        QSqlQuery q(c.database());
        q.prepare(QStringLiteral("SELECT NOME_INTERESSADO FROM ENEM_CERTIFICADO WHERE NUM_INSCRICAO = ? AND ANO = '2012'"));
        q.addBindValue(number);
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    }

    // `count` candidates of campus 1 for 2012, in one statement.
    void addCandidates(int count)
    {
        Connection c(db, QStringLiteral("many"));
        QSqlQuery q(c.database());
        QVERIFY2(q.exec(QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, NOTA_1, ENDERECO) "
                     "SELECT '2012', CAST(500000 + i AS VARCHAR(20)), 'CANDIDATO ' || CAST(i AS VARCHAR(20)) || ' DA SILVA', "
                     "'01234567890', 1, 512.5, 'RUA DAS ACÁCIAS, ' || CAST(i AS VARCHAR(20)) FROM n")
                                    .arg(count)),
                 qPrintable(q.lastError().text()));
    }

    // vellacor-cli started and left running.
    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        startCli(*p, args);
        return p;
    }

    // Lines of the short layout for the numbers first, first + 1, ...
    static QByteArray numberedLines(int first, int count)
    {
        QByteArray bytes;
        for (int n = first; n < first + count; ++n)
            bytes += QByteArray::number(n) + ";RG;CANDIDATO;1;2;3;4;5;\n";
        return bytes;
    }

    // The import's summary: lines read, saved new, overwritten, kept, rejected.
    static QList<int> summaryCounts(const QString &out)
    {
        QList<int> counts;
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
            counts << line.section(QStringLiteral(": "), 1).toInt();
        return counts;
    }

    int storedCount(const QString &condition)
    {
        Connection c(db, QStringLiteral("count"));
        QSqlQuery q(c.database());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE ANO = '2012' AND ") + condition) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // How many prints the register keeps.
    int registeredPrints()
    {
        Connection c(db, QStringLiteral("register"));
        QSqlQuery q = exec(c.name(), QStringLiteral("SELECT COUNT(*) FROM ENEM_EMISSOES"));
        return q.next() ? q.value(0).toInt() : -1;
    }

    void importDemoResults()
    {
        const QString results = QStringLiteral(VELLACOR_SOURCE_DIR "/tools/demo/resultados-2012.txt");
        const Run r = cli({"import", "--campus", "1", "--year", "2012", results});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        db = freshDatabase(driver(), dir, true);
        ini = writeIni(dir, db, "[certificate]\nverification=https://verifica.zelvaria.example\n");
        Connection c(db, QStringLiteral("seed"));
        insertCertificate(c.name(), {{"NUM_INSCRICAO", "200"}, {"NOME_INTERESSADO", "ANA ANTIGA"}, {"ANO", "2012"},
                                     {"CODUNIDADE", 1}});
    }

    void importExitCodesAndSummary_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("rejected");  // on standard error
        QTest::addColumn<QString>("name200");
        QTest::addColumn<bool>("writes");

        const QByteArray mixed = "800;RG;NOVO;1;2;3;4;5;\n"
                                 "NULL;RG;SEM NUMERO;1;2;3;4;5;\n"
                                 "200;RG;ANA NOVA;1;2;3;4;5;\n"
                                 "801;RG;OUTRO;1;2;3;4;5;\n";
        const QString rejected = QString::fromUtf8("linha 2: sem número de inscrição: NULL;RG;SEM NUMERO;1;2;3;4;5;");
        QTest::newRow("existing kept (the default)")
            << mixed << QStringList() << 1
            << "Linhas lidas: 4\nGravadas novas: 2\nSobrescritas: 0\nMantidas: 1\nRejeitadas: 1\n" << rejected
            << "ANA ANTIGA" << true;
        QTest::newRow("existing overwritten")
            << mixed << QStringList{"--overwrite", "yes"} << 1
            << "Linhas lidas: 4\nGravadas novas: 2\nSobrescritas: 1\nMantidas: 0\nRejeitadas: 1\n" << rejected
            << "ANA NOVA" << true;
        QTest::newRow("stop at the existing one")
            << mixed << QStringList{"--overwrite", "stop"} << 2
            << "Linhas lidas: 3\nGravadas novas: 1\nSobrescritas: 0\nMantidas: 0\nRejeitadas: 1\n" << rejected
            << "ANA ANTIGA" << true;
        QTest::newRow("dry run")
            << mixed << QStringList{"--dry-run", "--overwrite", "yes"} << 1
            << QString::fromUtf8("Simulação: nada foi gravado.\nLinhas lidas: 4\nNovas: 2\nExistentes: 1\nRejeitadas: 1\n")
            << rejected << "ANA ANTIGA" << false;
        QTest::newRow("every line good")
            << QByteArray("800;RG;NOVO;1;2;3;4;5;\n") << QStringList() << 0
            << "Linhas lidas: 1\nGravadas novas: 1\nSobrescritas: 0\nMantidas: 0\nRejeitadas: 0\n" << ""
            << "ANA ANTIGA" << true;
        QTest::newRow("unknown policy") << mixed << QStringList{"--overwrite", "maybe"} << 2 << "" << ""
                                        << "ANA ANTIGA" << false;
        QTest::newRow("no such campus") << mixed << QStringList{"--campus", "99"} << 2 << "" << ""
                                        << "ANA ANTIGA" << false;
    }

    void importExitCodesAndSummary()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, summary);
        QFETCH(QString, rejected);
        QFETCH(QString, name200);
        QFETCH(bool, writes);
        const QString file = writeFile("results.txt", lines);
        const QByteArray before = snapshot();
        QStringList args{"import", "--year", "2012", file};
        if (!options.contains("--campus"))
            args << "--campus" << "1";
        const Run r = cli(args + options);
        QVERIFY2(r.code == code, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QCOMPARE(r.out, summary);
        QVERIFY2(r.err.contains(rejected), qPrintable(r.err));
        QCOMPARE(r.err.contains("linha "), !rejected.isEmpty());
        QCOMPARE(storedName("200"), name200);
        QCOMPARE(snapshot() != before, writes);
    }

    // Rejected lines go to the file named, with their numbers and reasons.
    void rejectedLinesToAFile()
    {
        const QString file = writeFile("results.txt", "NULL;RG;SEM NUMERO;1;2;3;4;5;\n"
                                                      "801;RG;NOTA RUIM;1;x;3;4;5;\n");
        const QString list = dir.filePath("rejeitadas.txt");
        const Run r = cli({"import", "--campus", "1", "--year", "2012", "--rejected", list, file});
        QCOMPARE(r.code, 1);
        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QString::fromUtf8("linha 1: sem número de inscrição: NULL;RG;SEM NUMERO;1;2;3;4;5;\n"
                                   "linha 2: nota que não é número: 801;RG;NOTA RUIM;1;x;3;4;5;\n"));
        QVERIFY(!r.err.contains("linha "));
    }

    // A file is read in the code page its byte-order mark names, or else in
    // the one its lines read in; the command says which.
    void importCodePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        const QString line = QString::fromUtf8("1;RG;JOSÉ;1;2;3;4;5;\r\n");
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (const QChar c : line) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16LE") << le << "UTF-16LE";
        QTest::newRow("UTF-16BE") << be << "UTF-16BE";
        QTest::newRow("UTF-8") << line.toUtf8() << "UTF-8";
        QTest::newRow("Windows-1252") << QByteArray("1;RG;JOS\xC9;1;2;3;4;5;\r\n") << "Windows-1252";
    }

    void importCodePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        const Run r = cli({"import", "--campus", "1", "--year", "2012", writeFile("results.txt", bytes)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(storedName("1"), QString::fromUtf8("JOSÉ"));
        QVERIFY2(r.err.contains("Arquivo lido como " + encoding), qPrintable(r.err));
    }

    // What is not a results file in one code page is refused before any line
    // is saved, naming the line that shows it; /dev/zero too, at once.
    void importRefusesWhatIsNoResultsFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // empty: /dev/zero
        QTest::addColumn<QString>("message");
        const QByteArray good = "1;RG;ANA;1;2;3;4;5;\n2;RG;BIA;1;2;3;4;5;\n";
        QTest::newRow("UTF-8 with one Windows-1252 line")
            << good + "3;RG;JOS\xC3\x89;1;2;3;4;5;\n4;RG;JOS\xC9 CARLOS;1;2;3;4;5;\n"
            << QString::fromUtf8("a linha 3 está em UTF-8 e a linha 4, em Windows-1252");
        QTest::newRow("Windows-1252 with one UTF-8 line")
            << "3;RG;JOS\xC9;1;2;3;4;5;\n" + good + "4;RG;JOS\xC3\x89;1;2;3;4;5;\n"
            << QString::fromUtf8("a linha 1 está em Windows-1252 e a linha 4, em UTF-8");
        QTest::newRow("UTF-8 mark, then a Windows-1252 line")
            << "\xEF\xBB\xBF" + good + "4;RG;JOS\xC9;1;2;3;4;5;\n"
            << QString::fromUtf8("começa com a marca de UTF-8, mas a linha 3 não está em UTF-8");
        QTest::newRow("NUL bytes") << good + QByteArray("3;RG;B\0IA;1;2;3;4;5;\n", 21)
                                   << QString::fromUtf8("não é um arquivo de texto: a linha 3 tem caracteres nulos");
        QTest::newRow("no line end") << good + QByteArray(100000, 'x')
                                     << QString::fromUtf8("não é um arquivo de texto: a linha 3 passa de 16384 bytes");
        QTest::newRow("/dev/zero") << QByteArray() << QString::fromUtf8("não é um arquivo de texto: a linha 1");
    }

    void importRefusesWhatIsNoResultsFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = bytes.isEmpty() ? QStringLiteral("/dev/zero") : writeFile("results.txt", bytes);
        const QByteArray before = snapshot();
        const Run r = cli({"import", "--campus", "1", "--year", "2012", file});
        QVERIFY2(r.code == 2, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(r.err.contains("Nada foi gravado."), qPrintable(r.err));
        QCOMPARE(snapshot(), before);
    }

    // A row newly made in this campus for a candidate that exists only in
    // another campus is new, in the run and in the dry run.
    void newInThisCampusIsNew_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("summary");
        QTest::newRow("run") << QStringList{"--overwrite", "yes"}
                             << "Linhas lidas: 1\nGravadas novas: 1\nSobrescritas: 0\nMantidas: 0\nRejeitadas: 0\n";
        QTest::newRow("dry run") << QStringList{"--overwrite", "yes", "--dry-run"}
                                 << QString::fromUtf8("Simulação: nada foi gravado.\nLinhas lidas: 1\nNovas: 1\n"
                                                      "Existentes: 0\nRejeitadas: 0\n");
    }

    void newInThisCampusIsNew()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, summary);
        {
            Connection c(db, QStringLiteral("seed"));
            insertCertificate(c.name(), {{"NUM_INSCRICAO", "400"}, {"NOME_INTERESSADO", "CARLA SUL"}, {"ANO", "2012"},
                                         {"CODUNIDADE", 2}});
        }
        const Run r = cli(QStringList{"import", "--campus", "1", "--year", "2012",
                                      writeFile("results.txt", "400;RG;CARLA NORTE;1;2;3;4;5;\n")} + options);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, summary);
    }

    // --rejected is written like an output: never over a file the import
    // reads, only when a line was rejected, through a temporary file beside
    // it that takes its name at the end.
    void rejectedListIsAnOutput_data()
    {
        QTest::addColumn<QString>("target");  // "results", "database" or a file name
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("written");  // what the target holds after the run
        const QByteArray oneRejected = "800;RG;NOVO;1;2;3;4;5;\nNULL;RG;SEM NUMERO;1;2;3;4;5;\n";
        QTest::newRow("the results file") << "results" << oneRejected << QStringList() << 2 << oneRejected;
        QTest::newRow("the database, dry run") << "database" << oneRejected << QStringList{"--dry-run"} << 2
                                               << QByteArray();
        QTest::newRow("nothing rejected") << "lista.txt" << QByteArray("800;RG;NOVO;1;2;3;4;5;\n") << QStringList() << 0
                                          << QByteArray("a lista anterior\n");
        QTest::newRow("a line rejected")
            << "lista.txt" << oneRejected << QStringList() << 1
            << QString::fromUtf8("linha 2: sem número de inscrição: NULL;RG;SEM NUMERO;1;2;3;4;5;\n").toUtf8();
    }

    void rejectedListIsAnOutput()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QByteArray, written);
        if (target == "database" && db.driver != Dialect::Sqlite)
            QSKIP("a PostgreSQL database is no file");
        QDir folder(dir.filePath("rejected"));
        QVERIFY(folder.removeRecursively() && folder.mkpath("."));
        const QString results = folder.filePath("results.txt");
        const QString path = target == "results" ? results : target == "database" ? db.name : folder.filePath(target);
        for (const auto &[file, bytes] : {std::pair{results, lines}, std::pair{path, QByteArray("a lista anterior\n")}}) {
            if (QFile::exists(file))
                continue;
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QByteArray before = snapshot();
        const Run r = cli(QStringList{"import", "--campus", "1", "--year", "2012", "--rejected", path, results} + options);
        QVERIFY2(r.code == code, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        if (target == "database") {
            QCOMPARE(snapshot(), before);
            return;
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
        QStringList files{"results.txt"};  // and no temporary file left
        if (target != "results")
            files.prepend(target);
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), files);
    }

    // Imports of overlapping files at once, one of them in the reverse order:
    // a candidate saved by another run after this run's look-up is handled
    // as existing, so every run ends well, every candidate has one row, and
    // each row is counted new by exactly one run.
    void concurrentOverlappingImports()
    {
        constexpr int runs = 6, lines = 1500, step = 300;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int r = 0; r < runs; ++r) {
            QByteArray bytes;
            for (int i = 0; i < lines; ++i) {
                const int n = 500000 + r * step + (r == runs - 1 ? lines - 1 - i : i);
                bytes += QByteArray::number(n) + ";RG;CANDIDATO " + QByteArray::number(n) + ";1;2;3;4;5;\n";
            }
            const QString file = writeFile(QStringLiteral("overlap%1.txt").arg(r), bytes);
            processes.push_back(start({"import", "--campus", "1", "--year", "2012", "--overwrite",
                                       r % 2 ? "yes" : "no", file}));
        }
        int added = 0;
        for (int r = 0; r < runs; ++r) {
            QProcess &p = *processes[r];
            QVERIFY(p.waitForFinished(120000));
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
            const QList<int> counts = summaryCounts(out);  // read, new, overwritten, kept, rejected
            QCOMPARE(counts.value(0), lines);
            QCOMPARE(counts.value(1) + (r % 2 ? counts.value(2) : counts.value(3)), lines);
            QCOMPARE(r % 2 ? counts.value(3) : counts.value(2), 0);
            added += counts.value(1);
        }
        const int candidates = lines + (runs - 1) * step;
        QCOMPARE(added, candidates);
        QCOMPARE(storedCount("NUM_INSCRICAO >= '500000'"), candidates);
    }

    // A killed run has stored a prefix of its lines: every group it
    // committed, in order, and nothing of the group it was writing.
    void killedRunStoresAPrefix()
    {
        const QString file = writeFile("long.txt", numberedLines(600000, 200000));
        const std::unique_ptr<QProcess> p = start({"import", "--campus", "1", "--year", "2012", file});
        QTRY_VERIFY_WITH_TIMEOUT(storedCount("NUM_INSCRICAO >= '600000'") >= 500, 60000);
        p->kill();
        QVERIFY(p->waitForFinished(10000));
        const int stored = storedCount("NUM_INSCRICAO >= '600000'");
        QVERIFY2(stored < 200000, "the run ended before it was killed");
        QCOMPARE(storedCount(QStringLiteral("NUM_INSCRICAO >= '600000' AND NUM_INSCRICAO < '%1'").arg(600000 + stored)), stored);
    }

    // The first Ctrl-C stops the run between two lines, as at the end of the
    // file: the summary told, what it says saved stored.
    void interruptStopsBetweenLines()
    {
        const QString file = writeFile("long.txt", numberedLines(800000, 200000));
        const std::unique_ptr<QProcess> p = start({"import", "--campus", "1", "--year", "2012", file});
        QTRY_VERIFY_WITH_TIMEOUT(storedCount("NUM_INSCRICAO >= '800000'") >= 500, 60000);
        ::kill(pid_t(p->processId()), SIGINT);
        QVERIFY(p->waitForFinished(60000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 2);
        const QList<int> counts = summaryCounts(out);
        QVERIFY2(counts.size() == 5 && counts.value(0) < 200000, qPrintable(out));
        QVERIFY2(err.contains(QStringLiteral("Interrompida depois da linha %1.").arg(counts.value(0))), qPrintable(err));
        QCOMPARE(storedCount("NUM_INSCRICAO >= '800000'"), counts.value(1));
    }

    // An import stopped by a lost connection says where it stopped and what
    // it saved, without the driver's noise; what it says it saved is stored,
    // a prefix of its lines.
    void lostConnectionStopsWithTheSummary()
    {
        if (db.driver != Dialect::PostgreSql)
            QSKIP("a SQLite file is never lost");
        const QString file = writeFile("long.txt", numberedLines(700000, 200000));
        const std::unique_ptr<QProcess> p = start({"import", "--campus", "1", "--year", "2012", file});
        QTRY_VERIFY_WITH_TIMEOUT(storedCount("NUM_INSCRICAO >= '700000'") >= 500, 60000);
        QProcess restart;
        restart.start(QStringLiteral(VELLACOR_SOURCE_DIR "/tests/fixtures/pg/pg.sh"), {"restart", serversDir()});
        QVERIFY(restart.waitForFinished(60000) && restart.exitCode() == 0);
        QVERIFY(p->waitForFinished(60000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(p->exitCode() == 2, qPrintable(err));
        const QRegularExpressionMatch stop = QRegularExpression("Parada na linha ([0-9]+): ").match(err);
        QVERIFY2(stop.hasMatch(), qPrintable(err));
        const QList<int> counts = summaryCounts(out);
        QVERIFY2(counts.size() == 5, qPrintable(out));
        QCOMPARE(counts.value(0), stop.captured(1).toInt());
        QVERIFY2(!err.contains("Unable to free statement") && !err.contains(u'\r'), qPrintable(err));
        // Stored: what it said, or more when the connection was lost in a
        // commit, which the message then tells to check.
        const int stored = storedCount("NUM_INSCRICAO >= '700000'");
        if (err.contains("confira"))
            QVERIFY(stored >= counts.value(1));
        else
            QCOMPARE(stored, counts.value(1));
        QCOMPARE(storedCount(QStringLiteral("NUM_INSCRICAO >= '700000' AND NUM_INSCRICAO < '%1'").arg(700000 + stored)), stored);
    }

    // The usage and every command's help state the same exit codes, those of
    // the README.
    void helpStatesTheExitCodes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("usage") << "";
        QTest::newRow("import") << "import";
        QTest::newRow("print") << "print";
        QTest::newRow("export") << "export";
    }

    void helpStatesTheExitCodes()
    {
        QFETCH(QString, command);
        const Run r = cli(command.isEmpty() ? QStringList{"--help"} : QStringList{command, "--help"});
        QCOMPARE(r.code, 0);
        const QString codes = QString::fromUtf8(
            "Códigos de saída:\n"
            "  0  tudo feito (import: cada linha gravada ou mantida)\n"
            "  1  feito com linhas rejeitadas (import), nada a imprimir (print), ou ninguém com o CPF (titular)\n"
            "  2  parado por um erro: argumentos, configuração, banco de dados, arquivo, gravação que\n"
            "     falhou, registro de emissões que não pôde ser gravado, ou --overwrite stop diante\n"
            "     de um interessado já importado\n");
        QVERIFY2(r.out.contains(codes), qPrintable(r.out));
    }

    // Qt's own texts in the usage and the parser's errors speak Portuguese, as
    // the desk's dialogs do, and a session without a runtime folder gets no
    // warning about it.
    void speaksPortuguese_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"export", "--help"} << 0 << "Uso: " << "";
        QTest::newRow("unknown option") << QStringList{"export", "--bogus"} << 2 << ""
                                        << QString::fromUtf8("Opção desconhecida 'bogus'.");
        QTest::newRow("print's help") << QStringList{"print", "--help"} << 0 << "Uso: " << "";
    }

    void speaksPortuguese()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = cli(args, {"XDG_RUNTIME_DIR"});
        QCOMPARE(r.code, code);
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QCOMPARE(r.err.trimmed(), err);
    }

    void printEqualsTheSavedPreview_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("options");  // --name value pairs of the print tab's boxes
        QTest::newRow("certificate front and back") << "certificate-both" << int(report::Document::CertificateFrontAndBack)
                                                    << QStringList{"--copy", "2"};
        QTest::newRow("registry-book front, the tab's values")
            << "registry-front" << int(report::Document::RegistryBookFront)
            << QStringList{"--date", "5 de maio de 2014", "--sheet", "12", "--folder", "7", "--book", "3",
                           "--registry-clerk", "Clara Registro", "--acting-rector"};
        QTest::newRow("enrolment declaration") << "enrolment-declaration" << int(report::Document::EnrolmentDeclaration)
                                               << QStringList{"--academic-manager", "Ana Gerente Lima"};
    }

    // The command's PDF shows what "Salvar PDF" writes from the preview of the
    // same print on the tab: the same words in the same places, the same pages.
    // (Without verification codes, which are new for every print.)
    void printEqualsTheSavedPreview()
    {
        QFETCH(QString, document);
        QFETCH(int, kind);
        QFETCH(QStringList, options);
        importDemoResults();
        ini = writeIni(dir, db, "[certificate]\nverification=https://verifica.zelvaria.example\ncode=false\n");
        const QString fromCommand = dir.filePath("command.pdf");
        // The demo's candidates have no birthplace yet, and the date is the tab's initial one.
        const Run r = cli(QStringList{"print", "--campus", "1", "--year", "2012", "--document", document, "--force",
                                      "-o", fromCommand} + options);
        QVERIFY2(r.code == 0, qPrintable(r.err));

        TestDesk fixture(db, 1);
        PrintValues &values = fixture.certificates->printValues;
        values.year = "2012";
        for (int i = 0; i < options.size(); ++i) {
            const QString &o = options[i];
            if (o == "--acting-rector") { values.rector = RectorChoice::ActingRector; continue; }
            QString &box = o == "--date" ? values.date : o == "--copy" ? values.copy : o == "--sheet" ? values.sheet
                         : o == "--folder" ? values.folder : o == "--book" ? values.book
                         : o == "--registry-clerk" ? values.registryClerk : values.academicManager;
            box = options[++i];
        }
        fixture.certificates->applyFilter({CertificateDataset::yearIs("2012")});
        fixture.certificates->AbrirCertificado();
        CertificatePrinter printer(fixture.desk, "https://verifica.zelvaria.example", false);
        const PrintResult result = printer.print(report::Document(kind));
        QVERIFY(result.job);
        const QString fromPreview = dir.filePath("preview.pdf");
        PrintPreviewDialog preview(previewRequest(result.job));
        QVERIFY(preview.savePdf(fromPreview));

        const QByteArray expected = printedForm(fromPreview);
        QVERIFY(expected.contains("<word"));
        QVERIFY(printedForm(fromCommand) == expected);
    }

    // A print with verification codes is kept in the print register, with
    // the user given, as a saved preview is.
    void printIsRegistered()
    {
        importDemoResults();
        const Run r = cli({"print", "--campus", "1", "--year", "2012", "--registration", "120000001", "--document",
                           "certificate-back", "--date", issued, "--user", "1001", "-o", dir.filePath("back.pdf")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Connection c(db, QStringLiteral("register"));
        QSqlQuery q(c.database());
        QVERIFY(q.exec(QStringLiteral("SELECT NUMMATRIC FROM ENEM_EMISSOES")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 1001);
        QVERIFY(!q.next());
    }

    // --user names the one the register keeps as the printer: only a user
    // the desk's login would let in at the campus. A refused print writes
    // no file and keeps no code.
    void printUserMustBeADeskUserOfTheCampus_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("refusal");  // empty: printed
        QTest::newRow("not in the user table") << "4242"
                                               << QString::fromUtf8("A matrícula 4242 (--user) não é de um usuário do sistema.");
        QTest::newRow("inactive") << "3003" << QString::fromUtf8("O usuário Ana Inativa (matrícula 3003) não está ativo.");
        QTest::newRow("of another campus")
            << "1002"
            << QString::fromUtf8("O usuário Atendente Demonstração (matrícula 1002) é do campus 2 e não pode imprimir "
                                 "pelo campus 1.");
        QTest::newRow("profile A of another campus") << "3004" << QString();
    }
    void printUserMustBeADeskUserOfTheCampus()
    {
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        importDemoResults();
        {
            Connection c(db, QStringLiteral("users"));
            saveDeskUser(c.name(), {3003, "Ana Inativa", "U", 1, false});
            saveDeskUser(c.name(), {3004, "Bia Administra", "A", 2, true});
        }
        const QString pdf = dir.filePath("user.pdf");
        QFile::remove(pdf);  // an earlier row's print
        const Run r = cli({"print", "--campus", "1", "--year", "2012", "--registration", "120000001", "--document",
                           "certificate-back", "--date", issued, "--user", user, "-o", pdf});
        Connection c(db, QStringLiteral("register"));
        QSqlQuery q = exec(c.name(), QStringLiteral("SELECT NUMMATRIC FROM ENEM_EMISSOES"));
        if (refusal.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), user);
            return;
        }
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!q.next());
    }

    // The checks of the print tab's box refuse a print that would make wrong
    // documents, saying what is off, unless --force says to go on. A refused
    // print writes no file and keeps no code.
    void printRefusesWrongDocumentsUnlessForced_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("refusal");  // empty: printed
        const QString unfinished = QString::fromUtf8(
            "1 candidato sem naturalidade ou data de nascimento: JOSÉ CARLOS DE OLIVEIRA (inscrição 120000001)");
        QTest::newRow("the initial date") << "certificate-back" << QStringList{}
                                          << QString::fromUtf8("a data de emissão (20 de março de 2011) é de mais de "
                                                               "30 dias atrás");
        QTest::newRow("the initial date, forced") << "certificate-back" << QStringList{"--force"} << QString();
        QTest::newRow("no birthplace, on the front") << "certificate-front" << QStringList{"--date", issued} << unfinished;
        QTest::newRow("no birthplace, forced") << "certificate-front" << QStringList{"--date", issued, "--force"}
                                               << QString();
        QTest::newRow("no birthplace, on the back") << "certificate-back" << QStringList{"--date", issued} << QString();
    }
    void printRefusesWrongDocumentsUnlessForced()
    {
        QFETCH(QString, document);
        QFETCH(QStringList, options);
        QFETCH(QString, refusal);
        importDemoResults();
        const QString pdf = dir.filePath("checked.pdf");
        QFile::remove(pdf);  // an earlier row's print
        const Run r = cli(QStringList{"print", "--campus", "1", "--year", "2012", "--registration", "120000001",
                                      "--document", document, "-o", pdf} + options);
        if (refusal.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(QFile::exists(pdf));
            QCOMPARE(registeredPrints(), document == "certificate-back" ? 1 : 0);
            return;
        }
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QString::fromUtf8("A impressão não foi feita. Confira:\n- ") + refusal
                                + QString::fromUtf8("\nPara imprimir assim mesmo, use --force.")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(registeredPrints(), 0);
    }

    void printWithNothingToPrint()
    {
        const Run r = cli({"print", "--campus", "1", "--year", "1999", "--document", "certificate-front", "-o",
                           dir.filePath("none.pdf")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromUtf8("Não há registro a ser impresso!")), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("none.pdf")));
    }

    // A print of the certificate's documents needs the exam year its texts
    // quote: without it every page would say "realizado em ." and the
    // register would keep codes of documents nobody may hand out.
    void printWithoutAFullYearIsRefused_data()
    {
        QTest::addColumn<QStringList>("year");
        QTest::newRow("no year") << QStringList{};
        QTest::newRow("two digits") << QStringList{"--year", "12"};
    }
    void printWithoutAFullYearIsRefused()
    {
        QFETCH(QStringList, year);
        importDemoResults();
        const QString pdf = dir.filePath("noyear.pdf");
        const Run r = cli(QStringList{"print", "--campus", "1", "--document", "certificate-back", "-o", pdf} + year);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QString::fromUtf8("Informe o ano dos candidatos (--year, quatro algarismos).")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(registeredPrints(), 0);
    }

    // The help says what the print needs, and what the listing leaves open.
    void printHelpSaysWhatIsRequired()
    {
        const Run r = cli({"print", "--help"});
        QCOMPARE(r.code, 0);
        const QString help = r.out.simplified();  // the help's wrapped lines joined
        for (const char *option : {"--campus <CODUNIDADE> CODUNIDADE do campus (obrigatório; na listagem, sem ele: "
                                   "todas as unidades)",
                                   "--year <ANO> ano dos candidatos, quatro algarismos (obrigatório; na listagem, "
                                   "sem ele: todos os anos)"})
            QVERIFY2(help.contains(QString::fromUtf8(option)), qPrintable(r.out));
        QVERIFY2(!r.out.contains(QString::fromUtf8("(padrão: todas as unidades)")), qPrintable(r.out));
    }

    // A print that fails on the way is an error, not "nothing to print": a
    // register that cannot be written (an older database without it: the
    // sheets would carry codes that no register holds), or a statement of the
    // print itself. No PDF is kept, and none is announced.
    void printFailuresAreErrors_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("breaking");
        QTest::addColumn<QString>("message");
        QTest::newRow("no print register") << "certificate-back" << "DROP TABLE ENEM_EMISSOES"
                                           << QString::fromUtf8("Não foi possível registrar a emissão");
        QTest::newRow("letterhead unreadable") << "enrolment-declaration"
                                               << "ALTER TABLE DOLM_UNIDADES DROP COLUMN NOMESECRETARIA"
                                               << "NOMESECRETARIA";
    }

    void printFailuresAreErrors()
    {
        QFETCH(QString, document);
        QFETCH(QString, breaking);
        QFETCH(QString, message);
        importDemoResults();
        {
            Connection c(db, QStringLiteral("break"));
            // SQLite drops no column that a trigger names: the history's go first
            // (the database's, and this session's own).
            if (driver() == Dialect::Sqlite && breaking.startsWith("ALTER TABLE DOLM_UNIDADES")) {
                QSqlQuery triggers(QSqlDatabase::database(c.name()));
                QVERIFY(triggers.exec("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'DOLM_UNIDADES' "
                                      "UNION ALL SELECT name FROM sqlite_temp_master WHERE type = 'trigger' "
                                      "AND tbl_name = 'DOLM_UNIDADES'"));
                QStringList names;
                while (triggers.next())
                    names << triggers.value(0).toString();
                for (const QString &name : names)
                    exec(c.name(), "DROP TRIGGER " + name);
            }
            exec(c.name(), breaking);
        }
        const QString pdf = dir.filePath("failed.pdf");
        const Run r = cli({"print", "--campus", "1", "--year", "2012", "--document", document, "--date", issued, "-o", pdf});
        QVERIFY2(r.code == 2, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(message, Qt::CaseInsensitive), qPrintable(r.err));
        QVERIFY2(!r.out.contains("PDF gravado"), qPrintable(r.out));
        QVERIFY(!QFile::exists(pdf));
    }

    // A print whose candidates are cut short by a lost connection, in the
    // search or while the pages read them, is an error: exit 2, no PDF, no
    // code in the register; never a shorter print announced as written.
    void printThroughACutConnectionIsAnError_data()
    {
        QTest::addColumn<qint64>("cutAfter");  // bytes of the server's answers from the program's start
        QTest::newRow("in the search") << qint64(150000);
        QTest::newRow("in the pages' reading") << qint64(700000);
    }
    void printThroughACutConnectionIsAnError()
    {
        QFETCH(qint64, cutAfter);
        if (driver() != Dialect::PostgreSql)
            QSKIP("the cut is of a connection to a server");
        const int count = 1000;
        {
            Connection c(db, QStringLiteral("fill"));
            exec(c.name(), QString("INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, NOME_INTERESSADO, ANO, CODUNIDADE, "
                                   "CIDADENASC, DT_NASC, NOTA_1, REGISTROS) "
                                   "SELECT CAST(100000 + g AS VARCHAR), 'CANDIDATA ' || g, '2012', 1, 'Zelvaria', "
                                   "TIMESTAMP '1995-03-07 00:00:00', 612.5, REPEAT('Anotação ', 20) "
                                   "FROM generate_series(1, %1) g").arg(count));
        }
        CutProxy proxy(db.port);
        QVERIFY(proxy.port() > 0);
        DatabaseSettings through = db;
        through.host = QStringLiteral("127.0.0.1");
        through.port = proxy.port();
        ini = writeIni(dir, through, "[certificate]\nverification=https://verifica.zelvaria.example\n");
        QVERIFY(proxy.cutAfter(cutAfter));
        const QString pdf = dir.filePath("cut.pdf");
        const Run r = cli({"print", "--campus", "1", "--year", "2012", "--name", "CANDIDATA", "--document",
                           "certificate-back", "--date", issued, "-o", pdf});
        QVERIFY2(r.code == 2, qPrintable(QString("exit %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(QString::fromUtf8("A leitura do banco de dados foi interrompida antes do fim.")),
                 qPrintable(r.err));
        QVERIFY2(!r.out.contains("PDF gravado"), qPrintable(r.out));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(registeredPrints(), 0);
    }

    // The dry run says what the real run does, line for line, up to the line
    // at which the real run stops (a birth date that is no date, or a
    // candidate already imported with --overwrite stop), with the same exit.
    void dryRunStopsWhereTheRunStops_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("dryCounts");
        const QByteArray badDate = "id_inscricao\n"
                                   "9;800;PRIMEIRA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                   "9;NULL;SEM NUMERO;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                   "9;801;SEGUNDA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n"
                                   "9;802;DATA RUIM;;;;;;;;;;;;;31/02/1979;1;2;3;4;5;S;T;E\n"
                                   "9;803;NUNCA LIDA;;;;;;;;;;;;;07/03/1995;1;2;3;4;5;S;T;E\n";
        QTest::newRow("birth date that is no date")
            << badDate << QStringList() << "Parada na linha 5: " << "Linhas lidas: 5\nNovas: 2\nExistentes: 0\nRejeitadas: 1\n";
        QTest::newRow("existing candidate, stop")
            << QByteArray("800;RG;NOVO;1;2;3;4;5;\n200;RG;ANA NOVA;1;2;3;4;5;\n801;RG;OUTRO;1;2;3;4;5;\n")
            << QStringList{"--overwrite", "stop"} << "Parada na linha 2: "
            << "Linhas lidas: 2\nNovas: 1\nExistentes: 0\nRejeitadas: 0\n";
    }

    void dryRunStopsWhereTheRunStops()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, options);
        QFETCH(QString, stop);
        QFETCH(QString, dryCounts);
        const QString file = writeFile("results.txt", lines);
        const QStringList args = QStringList{"import", "--campus", "1", "--year", "2012", file} + options;
        const QByteArray before = snapshot();
        const Run dry = cli(args + QStringList{"--dry-run"});
        QCOMPARE(snapshot(), before);
        const Run real = cli(args);
        QCOMPARE(real.code, 2);
        QVERIFY2(real.err.contains(stop), qPrintable(real.err));
        QCOMPARE(dry.code, real.code);
        QVERIFY2(dry.err.contains(stop), qPrintable(dry.err));
        QCOMPARE(dry.out, QString::fromUtf8("Simulação: nada foi gravado.\n") + dryCounts);
    }

    void exportTheSearch_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("workbook") << "lista.xlsx";
        QTest::newRow("document") << "lista.docx";
        QTest::newRow("text") << "lista.csv";
    }

    // The search by campus, year and order, the columns chosen, read back by
    // an independent reader.
    void exportTheSearch()
    {
        QFETCH(QString, file);
        importDemoResults();
        const QString path = dir.filePath(file);
        const Run r = cli({"export", "--campus", "1", "--year", "2012", "--order", "registration", "--columns",
                           "NUM_INSCRICAO,NOME_INTERESSADO", "-o", path});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QList<QStringList> rows;
        if (file.endsWith(".csv")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY(bytes.endsWith("\r\n"));
            for (const QByteArray &line : bytes.chopped(2).split('\n'))
                rows << QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line).split(';');
        } else {
            QProcess python;
            python.start("/usr/bin/python3", {"-c", QString::fromUtf8(tableReader), path});
            QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
            for (const auto &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
                QStringList cells;
                for (const auto &c : row.toArray())
                    cells << c.toString();
                rows << cells;
            }
        }
        QCOMPARE(rows.size(), 7);  // the five imported and the one seeded
        QCOMPARE(rows.first(), (QStringList{"NUM_INSCRICAO", "NOME_INTERESSADO"}));
        QCOMPARE(rows.at(1).first(), QString("120000001"));
        QCOMPARE(rows.at(6).first(), QString("200"));
        QVERIFY(rows.at(1).at(1).startsWith(QString::fromUtf8("JOS")));
        if (file.endsWith(".xlsx")) {  // the sheet is named after the listing
            QProcess python;
            python.start("/usr/bin/python3",
                         {"-c", "import openpyxl, sys; print(openpyxl.load_workbook(sys.argv[1]).sheetnames)", path});
            QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
            QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("['Campus Norte 2012']"));
        }
    }

    void outputNeverHarmsAFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("target");  // "database", a suffix after it, or "read-only"
        const QStringList exporting{"export", "--format", "csv"};
        const QStringList printing{"print", "--campus", "1", "--year", "2012", "--document", "listing"};
        QTest::newRow("export over the database") << exporting << "database";
        QTest::newRow("export over its write-ahead log") << exporting << "database-wal";
        QTest::newRow("export over its journal") << exporting << "database-journal";
        QTest::newRow("print over the database") << printing << "database";
        QTest::newRow("print over its shared memory") << printing << "database-shm";
        QTest::newRow("print over a read-only file") << printing << "read-only";
        QTest::newRow("history over the database") << QStringList{"history", "--format", "csv"} << "database";
        QTest::newRow("a person's data over the database") << QStringList{"titular", "--cpf", "01234567890"} << "database";
    }

    // -o never names the database (its file or a journal beside it, there or
    // not yet) nor an existing file the user may not write: exit 2, a message
    // naming the file, and the file as it was.
    void outputNeverHarmsAFile()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, target);
        if (target.startsWith("database") && driver() != Dialect::Sqlite)
            QSKIP("a database on a server has no file here");
        const QString output = target == "read-only" ? writeFile("anterior.pdf", "earlier print")
                                                     : db.name + target.mid(QStringLiteral("database").size());
        std::unique_ptr<ReadOnlyFile> locked;
        if (target == "read-only") {
            locked = std::make_unique<ReadOnlyFile>(output);
            if (!locked->held())
                QSKIP("the file system cannot make the file unwritable for this user");
        }
        const QByteArray before = snapshot();
        const Run r = cli(command + QStringList{"-o", output});
        QCOMPARE(r.code, 2);
        const QString reason = target == "read-only" ? QString::fromLocal8Bit(std::strerror(EACCES))
                                                     : QStringLiteral("o arquivo é o banco de dados.");
        QVERIFY2(r.err.contains("Não foi possível gravar o arquivo " + output + ".\nErro: " + reason), qPrintable(r.err));
        QCOMPARE(snapshot(), before);
        if (target == "read-only") {
            QFile f(output);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier print"));
        }
    }

    void interruptLeavesTheTargetAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("workbook") << "lista.xlsx";
        QTest::newRow("document") << "lista.docx";
        QTest::newRow("text") << "lista.csv";
    }

    // Ctrl-C while the rows are written: the export stops, says so, leaves
    // no temporary file beside the target and the target as it was, and the
    // process ends as by the signal.
    void interruptLeavesTheTargetAlone()
    {
        QFETCH(QString, file);
        addCandidates(40000);
        QTemporaryDir out;
        const QString target = writeEarlierFile(out.filePath(file));

        QProcess p;
        // The signal goes as soon as the export's temporary file appears.
        QFileSystemWatcher watcher({out.path()});
        bool sent = false;
        connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [&] {
            const QStringList entries = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
            if (!sent && entries.size() > 1 && p.processId() > 0) {
                sent = true;
                ::kill(pid_t(p.processId()), SIGINT);
            }
        });
        startCli(p, {"export", "-o", target});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 120000);
        QVERIFY(sent);
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY2(QString::fromUtf8(p.readAllStandardError()).contains("Exportação interrompida: nada foi gravado em " + target),
                 "no word of the interruption");
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{file});
        QCOMPARE(contentsOf(target), earlierContents);
    }

    void cutReadLeavesTheTargetAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("workbook") << "lista.xlsx";
        QTest::newRow("document") << "lista.docx";
        QTest::newRow("text") << "lista.csv";
    }

    // A connection lost while the rows stream in is an error (exit 2), never
    // a short file: the file already under the name stays as it was, and
    // nothing is left beside it.
    void cutReadLeavesTheTargetAlone()
    {
        QFETCH(QString, file);
        if (driver() != Dialect::PostgreSql)
            QSKIP("the cut is of a server's answer");
        addCandidates(20000);
        CutProxy proxy(db.port);
        QVERIFY(proxy.port() > 0);
        QTemporaryDir out;
        DatabaseSettings through = db;
        through.host = QStringLiteral("127.0.0.1");
        through.port = proxy.port();
        const QString config = writeIni(out, through);
        const QString target = writeEarlierFile(out.filePath(file));

        QVERIFY(proxy.cutAfter(400000));
        QProcess p;
        startCli(p, {"export", "-o", target}, config);
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(err.contains("A leitura do banco de dados foi interrompida antes do fim."), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());  // no "linhas gravadas"
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{file, "vellacor.ini"}));
        QCOMPARE(contentsOf(target), earlierContents);
    }

    void documentTitle_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("title");
        QTest::newRow("the listing's, without --title") << QStringList() << "Campus Norte 2012";
        QTest::newRow("--title") << QStringList{"--title", "Relação de 2012"} << "Relação de 2012";
    }

    // The document's first line is its title, never the output's path.
    void documentTitle()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, title);
        const QString path = dir.filePath("lista.docx");
        const Run r = cli(QStringList{"export", "--campus", "1", "--year", "2012", "-o", path} + options);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c", "import docx, sys; print(docx.Document(sys.argv[1]).paragraphs[0].text)", path});
        QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), title);
    }

    // --name finds the names as the desk does, accents and letter case
    // aside: in the print's candidates, its listing and the export.
    void nameAsTyped_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("file");
        QTest::newRow("print") << QStringList{"print", "--campus", "1", "--year", "2012", "--document", "registry-front",
                                              "--force"}  // the print's own checks are no part of this
                               << "jose.pdf";
        QTest::newRow("listing") << QStringList{"print", "--campus", "1", "--document", "listing"} << "lista-jose.pdf";
        QTest::newRow("export") << QStringList{"export", "--campus", "1", "--columns", "NUM_INSCRICAO,NOME_INTERESSADO"}
                                << "jose.csv";
    }

    void nameAsTyped()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, file);
        importDemoResults();
        for (const QString &typed : {QString::fromUtf8("josé carlos"), QString("JOSE CARLOS")}) {
            const QString path = dir.filePath(file);
            QFile::remove(path);
            const Run r = cli(args + QStringList{"--name", typed, "-o", path});
            QVERIFY2(r.code == 0, qPrintable(typed + ": " + r.err));
            QString text;
            if (file.endsWith(".pdf")) {
                QProcess pdf;
                pdf.start("pdftotext", {path, "-"});
                QVERIFY(pdf.waitForFinished(60000));
                text = QString::fromUtf8(pdf.readAllStandardOutput());
            } else {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadOnly));
                text = QString::fromLatin1(f.readAll());
            }
            QVERIFY2(text.contains(QString::fromUtf8("JOSÉ CARLOS DE OLIVEIRA")), qPrintable(typed + ": " + text));
            QVERIFY2(!text.contains("PEDRO HENRIQUE"), qPrintable(typed + ": " + text));
        }
    }

    void exportUnknownColumn()
    {
        const Run r = cli({"export", "--columns", "NUM_INSCRICAO,NAO_EXISTE", "-o", dir.filePath("x.xlsx")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains("NAO_EXISTE"), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("x.xlsx")));
    }
};

QTEST_MAIN(TstCli)
#include "tst_cli.moc"
