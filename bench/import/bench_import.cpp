// Import speed and memory, whole processes as a user runs them.
//
// A long-layout results file of new candidates is imported by
// `vellacor-cli import` into a fresh database, paired in the same run with
// its floor on a fresh database of its own: on PostgreSQL `psql \copy` of
// the same rows from a CSV file, on SQLite one transaction of executemany
// in Python's sqlite3; each side a process from its start to its end, the
// two taking turns, the median of the pairs' ratios printed. Beside them,
// for comparison, the same import with every line committed alone (a child
// process of this benchmark running the importer with groups of one line),
// over at most 10,000 lines. Each engine is measured with the history's
// triggers, as a database is set up now, and without them (floor alike).
// PostgreSQL runs on a server of its own with fsync on (the test fixture's
// script with PG_FSYNC=on); SQLite on a file in the temporary folder.
//
// Then the peak memory of `vellacor-cli import` at 100,000 and 1,000,000
// lines (or the count given to --peak), which builds no final view; the
// desk's import through the main window, which does, at 100,000 lines; and
// the history's own figures (historycost.cpp).
//
//   bench_import [lines] [--rounds N] [--peak N] [--no-pg] [--history-only]

#include "median.h"
#include "procstatus.h"
#include "certificatedataset.h"
#include "tfprincipal.h"
#include "connection.h"
#include "historycost.h"
#include "historydb.h"
#include "resultsfile.h"
#include "resultsimporter.h"
#include "resultsline.h"
#include "schema.h"
#include "testdb.h"
#include "testdesk.h"
#include "yesprompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vellacor;

namespace {

YesPrompter *prompts = nullptr;

// gradeShift moves every grade, so a second file overwrites every row with other values.
void writeResultsFile(const QString &path, int lines, int gradeShift = 0)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out = "id_candidato;id_inscricao;nome;nome_mae;documento;orgao;uf;endereco;numero;complemento;"
                     "bairro;cidade;cep;uf_end;cpf;dt_nascimento;n1;n2;n3;n4;n5;situacao;tp_ensino;entidade\r\n";
    for (int i = 0; i < lines; ++i) {
        out += QStringLiteral("%1;%2;CANDIDATO N\xda" "MERO %1 DA SILVA;M\xc3" "E %1;RG%1;SSP;ZV;RUA DAS AC\xc1" "CIAS;%3;;"
                              "CENTRO;ZELVARIA;70000000;ZV;%4.%5.%6-%7;%8/%9/1995;%10.5;%11,25;600;NULL;%12;"
                              "CONCLUIDO;1;SECRETARIA DE EDUCA\xc7\xc3O\r\n")
                   .arg(i)
                   .arg(100000000 + i)
                   .arg(i % 1000)
                   .arg(i % 900 + 100).arg(i % 800 + 100).arg(i % 700 + 100).arg(i % 90 + 10)
                   .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                   .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                   .arg(400 + i % 500 + gradeShift).arg(300 + i % 600 + gradeShift).arg(500 + i % 400 + gradeShift)
                   .toLatin1();
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
}

double parseOnly(const QString &path, int *accepted)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QElapsedTimer t;
    t.start();
    ResultsFileReader reader(f);
    int n = 0, ok = 0;
    ResultsLayout layout = ResultsLayout::Short;
    while (!reader.atEnd()) {
        QString text = reader.readLine();
        if (n++ == 0 && isHeaderLine(text)) {
            layout = ResultsLayout::Long;
            text = reader.readLine();
        }
        ok += isAcceptable(splitResultsLine(text, layout), ResultsImporter::registrationWidth()) ? 1 : 0;
    }
    *accepted = ok;
    return n / (t.nsecsElapsed() / 1e9);
}

// ------------------------------------------------------------ processes

struct Run {
    double seconds = 0;
    long peakKib = 0;
};

// A program from its start to its end, its output to the log; its peak
// memory is its own (wait4 tells the process waited for).
Run runProcess(const QStringList &arguments, const QString &log, const QProcessEnvironment &environment = {})
{
    QList<QByteArray> argv8;
    for (const QString &a : arguments)
        argv8 << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QStringList variables = (environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment).toStringList();
    QList<QByteArray> env8;
    for (const QString &v : variables)
        env8 << v.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &v : env8)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    const QByteArray logPath = log.toLocal8Bit();

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run{clock.nsecsElapsed() / 1e9, usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        qFatal("%s failed (see %s)", qPrintable(arguments.join(' ')), logPath.constData());
    return run;
}

QString binary(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// ------------------------------------------------------------ the databases

// A PostgreSQL server of the benchmark's own, fsync on, as a records
// office runs one; stopped with this object.
class FsyncServer {
public:
    explicit FsyncServer(const QString &dir) : m_dir(dir)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PG_FSYNC", "on");
        m_started = script("start", env);
    }
    ~FsyncServer()
    {
        if (m_started)
            script("stop", QProcessEnvironment::systemEnvironment());
    }
    bool started() const { return m_started; }

private:
    bool script(const char *command, const QProcessEnvironment &env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start("bash", {QStringLiteral(VELLACOR_SOURCE_DIR "/tests/fixtures/pg/pg.sh"), command, m_dir});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    }

    QString m_dir;
    bool m_started = false;
};

struct Engine {
    Dialect dialect;
    bool history;
    QString label() const
    {
        return QStringLiteral("%1, %2").arg(QLatin1String(testing::driverTag(dialect)),
                                             history ? QStringLiteral("history") : QStringLiteral("no history"));
    }
};

// A SQLite file is removed once used: the runs' files together would fill the disk.
void dropDatabase(const DatabaseSettings &db)
{
    if (db.driver == Dialect::Sqlite)
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(db.name + QLatin1String(suffix));
}

DatabaseSettings freshDatabase(const Engine &engine, const QTemporaryDir &dir)
{
    const DatabaseSettings settings = testing::freshDatabase(engine.dialect, dir, true);
    if (!engine.history)
        testing::removeHistory(settings);
    return settings;
}

QProcessEnvironment configured(const QString &ini)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLACOR_CONFIG", ini);
    return env;
}

// The rows the import stores for the file's lines, as CSV with \N for no
// value: what the floor loads.
void writeFloorRows(const QString &results, const QString &csv, Dialect dialect)
{
    const TableDef *table = schema::table("ENEM_CERTIFICADO");
    QList<Field> fields;
    for (const QString &column : certificateColumns())
        fields << Dataset::schemaField(*table->column(column));
    QFile in(results), out(csv);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    ResultsFileReader reader(in);
    reader.readLine();  // the header
    QByteArray buffer;
    while (!reader.atEnd()) {
        const QList<ColumnValue> values = certificateColumnValues(splitResultsLine(reader.readLine(), ResultsLayout::Long), "2012");
        QStringList cells;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant v = Dataset::bindableValue(Dataset::storedValue(fields[i], values[i].value), fields[i].type, dialect);
            if (v.isNull())
                cells << QStringLiteral("\\N");
            else if (v.typeId() == QMetaType::QDateTime)
                cells << v.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
            else if (v.typeId() == QMetaType::Double)
                cells << QString::number(v.toDouble(), 'g', 17);
            else
                cells << QLatin1Char('"') + v.toString().replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        }
        cells << QStringLiteral("1");  // CODUNIDADE
        buffer += cells.join(QLatin1Char(',')).toUtf8() + '\n';
        if (buffer.size() > (1 << 20)) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
}

QString insertColumns()
{
    return certificateColumns().join(", ") + ", CODUNIDADE";
}

const char *executemany = R"py(
import csv, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=WAL")
db.execute("PRAGMA synchronous=FULL")
columns = sys.argv[3]
marks = ", ".join("?" * len(columns.split(", ")))
rows = ([None if v == "\\N" else v for v in r] for r in csv.reader(open(sys.argv[2], newline="", encoding="utf-8")))
db.execute("BEGIN")
db.executemany("INSERT INTO ENEM_CERTIFICADO (%s) VALUES (%s)" % (columns, marks), rows)
db.execute("COMMIT")
)py";

// The floor: the same rows loaded by the engine's own bulk path, in one process.
Run floorRun(const DatabaseSettings &db, const QString &csv, const QString &log)
{
    if (db.driver == Dialect::Sqlite)
        return runProcess({"/usr/bin/python3", "-c", QString::fromLatin1(executemany), db.name, csv, insertColumns()}, log);
    return runProcess({"/usr/bin/psql", "-q", "-h", db.host, "-p", QString::number(db.port), "-U", db.user, "-d", db.name,
                       "-c", QStringLiteral("\\copy ENEM_CERTIFICADO (%1) FROM '%2' WITH (FORMAT csv, NULL '\\N')")
                                 .arg(insertColumns(), csv)},
                      log);
}

Run importRun(const QString &ini, const QString &path, const QString &log, const QStringList &extra = {})
{
    return runProcess(QStringList{binary("vellacor-cli"), "import", "--campus", "1", "--year", "2012", path} + extra, log,
                      configured(ini));
}

// --per-line-child INI FILE: the importer with every line committed alone.
int perLineChild(const QStringList &args)
{
    testing::TestDesk s(Settings::load(args.value(2)).database);
    s.activate();
    ResultsImporter importer(*s.certificates);
    importer.setGroupLimits(1, 0);
    importer.setFinalView(false);
    return importer.importFile(args.value(3), "2012") == ResultsImporter::Outcome::Completed ? 0 : 2;
}

int countRows(const DatabaseSettings &db)
{
    Connection c(db, "bench-count");
    QSqlQuery q(c.database());
    q.exec("SELECT COUNT(*) FROM ENEM_CERTIFICADO WHERE ANO = '2012'");
    return q.next() ? q.value(0).toInt() : -1;
}

struct Figures {
    QList<double> import, floor, ratio, perLine, reimport;
};

void benchEngine(const Engine &engine, const QTemporaryDir &dir, const QString &path, const QString &changed,
                 const QString &shortPath, int lines, int shortLines, int rounds)
{
    const QString csv = dir.filePath("floor.csv");
    writeFloorRows(path, csv, engine.dialect);
    const QString log = dir.filePath("bench.log");
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        double importSeconds = 0, floorSeconds = 0;
        // Half the pairs start with the import, half with the floor.
        for (const bool importFirst : {round % 2 == 0, round % 2 != 0}) {
            const DatabaseSettings db = freshDatabase(engine, dir);
            if (importFirst) {
                const QString ini = testing::writeIni(dir, db);
                importSeconds = importRun(ini, path, log).seconds;
                if (countRows(db) != lines)
                    qFatal("the import stored %d rows", countRows(db));
                f.reimport << lines / importRun(ini, changed, log, {"--overwrite", "yes"}).seconds;
            } else {
                floorSeconds = floorRun(db, csv, log).seconds;
                if (countRows(db) != lines)
                    qFatal("the floor stored %d rows", countRows(db));
            }
            dropDatabase(db);
        }
        f.import << lines / importSeconds;
        f.floor << lines / floorSeconds;
        f.ratio << importSeconds / floorSeconds;
        const DatabaseSettings db = freshDatabase(engine, dir);
        f.perLine << shortLines / runProcess({QCoreApplication::applicationFilePath(), "--per-line-child",
                                              testing::writeIni(dir, db), shortPath},
                                             log)
                                      .seconds;
        dropDatabase(db);
    }
    QTextStream(stdout) << QStringLiteral("%1 | %2 | %3 | %4 | %5x | %6 | %7\n")
                               .arg(engine.label(), -22)
                               .arg(lines)
                               .arg(testing::median(f.import), 8, 'f', 0)
                               .arg(testing::median(f.floor), 8, 'f', 0)
                               .arg(testing::median(f.ratio), 5, 'f', 2)
                               .arg(testing::median(f.perLine), 8, 'f', 0)
                               .arg(testing::median(f.reimport), 8, 'f', 0);
}

// ------------------------------------------------------------ the desk

// The import through the main window: the year typed, "&Importar Arquivo" pressed.
double windowRun(TFPrincipal &w, const QString &path, int expectedRows)
{
    prompts->file = path;
    w.findChild<QLineEdit *>("meAnoCertificado")->setText("2012");
    auto *grid = w.findChild<QTableView *>("dbgCertificados");
    QElapsedTimer t;
    t.start();
    w.findChild<QPushButton *>("sbImportar")->click();
    const double seconds = t.nsecsElapsed() / 1e9;
    if (grid->model()->rowCount() != expectedRows)
        qFatal("the final view shows %d rows", grid->model()->rowCount());
    return (expectedRows + 1) / seconds;
}

Settings windowSettings(const DatabaseSettings &database)
{
    Settings settings;
    settings.database = database;
    return settings;
}

// One import of a large file through the main window, in a process of its own.
int peakRun(int lines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("results.txt");
    writeResultsFile(path, lines);
    const double before = testing::peakMiB();
    TFPrincipal w(windowSettings(testing::freshDatabase(Dialect::Sqlite, dir, true)));
    w.setLoginValues(1, "A");
    w.show();
    const double rate = windowRun(w, path, lines);
    QTextStream(stdout) << QStringLiteral("%1-line import through the main window: peak %2 MiB "
                                          "(%3 MiB before), %4 lines/s, final view %5 rows\n")
                               .arg(lines)
                               .arg(testing::peakMiB(), 0, 'f', 1)
                               .arg(before, 0, 'f', 1)
                               .arg(rate, 0, 'f', 0)
                               .arg(w.findChild<QTableView *>("dbgCertificados")->model()->rowCount());
    return 0;
}

// The command line's peak memory over a file of `lines` lines, on SQLite.
void cliPeak(const QTemporaryDir &dir, int lines)
{
    const QString path = dir.filePath("peak.txt");
    writeResultsFile(path, lines);
    const DatabaseSettings db = testing::freshDatabase(Dialect::Sqlite, dir, true);
    const Run run = importRun(testing::writeIni(dir, db), path, dir.filePath("bench.log"));
    dropDatabase(db);
    QTextStream(stdout) << QStringLiteral("vellacor-cli import, %1 lines (SQLite, history): peak %2 MiB, %3 lines/s\n")
                               .arg(lines)
                               .arg(run.peakKib / 1024.0, 0, 'f', 1)
                               .arg(lines / run.seconds, 0, 'f', 0);
    QFile::remove(path);
}

int intAfter(const QStringList &args, const QString &option, int fallback)
{
    const qsizetype i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    prompts = new YesPrompter;
    Prompter::install(prompts);
    if (args.size() == 3 && args[1] == "--peak-run")
        return peakRun(args[2].toInt());
    if (args.size() == 5 && args[1] == "--history-child")
        return bench::historyChild(args);
    if (args.size() == 4 && args[1] == "--per-line-child")
        return perLineChild(args);

    int lines = 100000;
    if (args.size() > 1 && args[1].toInt() > 0)
        lines = args[1].toInt();
    const bool withPostgres = !args.contains("--no-pg");
    const int rounds = intAfter(args, "--rounds", 3);
    const int peakLines = intAfter(args, "--peak", 1000000);
    const int shortLines = std::min(lines, 10000);

    QTemporaryDir dir;
    QTemporaryDir servers;
    std::unique_ptr<FsyncServer> server;
    if (withPostgres) {
        qputenv("VELLACOR_SERVERS_DIR", servers.path().toLocal8Bit());
        server = std::make_unique<FsyncServer>(servers.path());
        if (!server->started())
            qFatal("the PostgreSQL server did not start");
    }
    const QString path = dir.filePath("results.txt");
    const QString changed = dir.filePath("changed.txt");
    const QString shortPath = dir.filePath("short.txt");
    writeResultsFile(path, lines);
    writeResultsFile(changed, lines, 7);
    writeResultsFile(shortPath, shortLines);

    int accepted = 0;
    const double parsed = parseOnly(path, &accepted);
    QTextStream out(stdout);
    out << QStringLiteral("file: %1 lines, %2 KiB; read, split and checked: %3 lines/s (%4 accepted)\n")
               .arg(lines + 1).arg(QFileInfo(path).size() / 1024).arg(parsed, 0, 'f', 0).arg(accepted);
    out.flush();

    const bool historyOnly = args.contains("--history-only");
    if (!historyOnly) {
        out << "lines/s, median of " << rounds << " pairs; floor: psql \\copy (PostgreSQL, fsync on) or one-transaction "
               "executemany (SQLite on disk); ratio: import time / floor time; per-line commit over "
            << shortLines << " lines; re-import: every row written again (--overwrite yes)\n"
            << "engine                 | lines | import | floor | ratio | per-line commit | re-import\n";
        out.flush();
        QList<Engine> engines{{Dialect::Sqlite, true}, {Dialect::Sqlite, false}};
        if (withPostgres)
            engines << Engine{Dialect::PostgreSql, true} << Engine{Dialect::PostgreSql, false};
        for (const Engine &engine : engines)
            benchEngine(engine, dir, path, changed, shortPath, lines, shortLines, rounds);

        for (const int n : {std::min(peakLines, 100000), peakLines})
            cliPeak(dir, n);
        QProcess peak;
        peak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peak.start(QCoreApplication::applicationFilePath(), {"--peak-run", QString::number(std::min(peakLines, 100000))});
        peak.waitForFinished(-1);
        out << peak.readAllStandardOutput();
        out.flush();
    }

    // The history: its cost at `shortLines`, its size at 100,000 lines.
    const QString large = dir.filePath("large.txt"), largeChanged = dir.filePath("large-changed.txt");
    const int historyLines = std::min(peakLines, 100000);
    writeResultsFile(large, historyLines);
    writeResultsFile(largeChanged, historyLines, 7);
    for (const QString &engine : withPostgres ? QStringList{"sqlite", "postgresql"} : QStringList{"sqlite"}) {
        out << engine << " with the history\n";
        out.flush();
        bench::benchHistory(engine, dir, shortPath, shortLines, rounds);
        bench::benchHistorySize(engine, dir, large, largeChanged, historyLines);
    }
    return 0;
}
