// Export speed and memory, whole process against whole process: vellacor-cli
// export, from the database to the file, each time against a reference
// that is also a whole process from the same database to the same output:
//
//   workbook   a bare libxlsxwriter program in constant-memory mode writing
//              the same cells with its own query (SQLite's C interface)
//              (bench_export_reference xlsx)
//   document   a bare streamed writer of the same document.xml through a
//              libzip callback source at the same compression level, one
//              pass over its query's rows (bench_export_reference docx); and
//              the same writer finding the part's length first, in a pass of
//              its own, as the export did before it streamed ("measured")
//   text       `sqlite3 -csv` of the same statement; with --pg also the
//              text file from PostgreSQL against `psql` copying the same
//              statement out as CSV
//
// Both sides include their query, their start and their end: the clock runs
// from the fork to the end of the process, and the memory is the process's
// peak (its maximum resident set). The search is the search tab's over every
// campus and year (34 columns). Export and reference take turns (the order
// alternates from pair to pair), and the medians of the pairs count.
//
//   bench_export [rows] [pairs] [--pg]  (defaults: 100000 rows, 5 pairs;
//                                        --pg needs the test PostgreSQL server:
//                                        VELLACOR_SERVERS_DIR with its pg.env)
//   bench_export rows --fill FILE       only fills a SQLite database FILE and
//                                        writes FILE.ini and the search's FILE.sql
//                                        beside it (to profile)

#include "median.h"
#include "connection.h"
#include "searchstatement.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <zip.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vellacor;

namespace {

// The formats, and the document once more against the measuring reference.
const char *const formats[] = {"xlsx", "docx", "docx-measured", "csv"};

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
            QStringLiteral("CANDIDATO NÚMERO %1 DA SILVA").arg(qlonglong(i) * 7919 % 1000003),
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

// ------------------------------------------------------------ whole processes

struct Run {
    double seconds = 0;
    long peakKib = 0;
};

// Runs `arguments` as a child process, its standard output to `output` when
// given and VELLACOR_CONFIG set to `config` when given; the wall time from
// the fork to its end and its peak memory.
Run runChild(const QStringList &arguments, const QString &output = {}, const QString &config = {})
{
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()));
    for (const QString &a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray outputName = QFile::encodeName(output), configName = QFile::encodeName(config);
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!output.isEmpty()) {
            const int fd = ::open(outputName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
        }
        if (!config.isEmpty())
            setenv("VELLACOR_CONFIG", configName.constData(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run{clock.nsecsElapsed() / 1e9, usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed", qPrintable(arguments.join(' ')));
    return run;
}

// A part's checksum in a package, 0 when it has none.
zip_uint32_t partChecksum(const QString &file, const char *name)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!zip)
        qFatal("cannot open %s", qPrintable(file));
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint32_t crc = zip_stat(zip, name, 0, &stat) == 0 ? stat.crc : 0;
    zip_close(zip);
    return crc;
}

// Runs export and reference in turns, `pairs` times, and gives the line of
// their medians, ratio and memory.
template <typename Ours, typename Theirs>
QString compare(const QString &label, int pairs, Ours runOurs, Theirs runTheirs)
{
    QList<double> exportSeconds, referenceSeconds;
    long exportPeak = 0, referencePeak = 0;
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
        referenceSeconds << b.seconds;
        exportPeak = std::max(exportPeak, a.peakKib);
        referencePeak = std::max(referencePeak, b.peakKib);
    }
    const double e = testing::median(exportSeconds), r = testing::median(referenceSeconds);
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(label, -9).arg(e, 10, 'f', 3).arg(r, 12, 'f', 3).arg(e / r, 7, 'f', 2)
        .arg(exportPeak / 1024.0, 11, 'f', 1).arg(referencePeak / 1024.0, 14, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.value(1).toInt() > 0 ? args.value(1).toInt() : 100000;
    const int pairs = args.value(2).toInt() > 0 ? args.value(2).toInt() : 5;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString cli = bin + QStringLiteral("/vellacor-cli"), reference = bin + QStringLiteral("/bench_export_reference");

    QTemporaryDir dir;
    const int fillOnly = int(args.indexOf("--fill"));
    QString database = testing::freshDatabase(Dialect::Sqlite, dir, true).name;
    if (fillOnly > 0) {
        QFile::remove(args.value(fillOnly + 1));
        QFile::copy(database, args.value(fillOnly + 1));
        database = args.value(fillOnly + 1);
    }
    {
        Connection conn(testing::sqliteSettings(database), "fill");
        QSqlQuery(conn.database()).exec("DELETE FROM ENEM_CERTIFICADO");
        fillDatabase(conn.name(), rows);
    }
    if (fillOnly > 0) {
        QFile::rename(testing::writeIni(dir, testing::sqliteSettings(database)), database + ".ini");
        QFile sql(database + ".sql");
        return sql.open(QIODevice::WriteOnly) && sql.write(searchSql().toUtf8()) > 0 ? 0 : 1;
    }
    const QString sqliteConfig = testing::writeIni(dir, testing::sqliteSettings(database));
    const QString config = dir.filePath("sqlite.ini");
    QFile::rename(sqliteConfig, config);

    const bool withPostgres = args.contains("--pg");
    QString pgConfig;
    if (withPostgres) {
        const DatabaseSettings pg = testing::freshDatabase(Dialect::PostgreSql, dir, true);
        Connection conn(pg, "pg-fill");
        QSqlQuery(conn.database()).exec("DELETE FROM ENEM_CERTIFICADO");
        fillDatabase(conn.name(), rows);
        QSqlQuery(conn.database()).exec("ANALYZE");
        pgConfig = dir.filePath("pg.ini");
        QFile::rename(testing::writeIni(dir, pg), pgConfig);
    }

    QTextStream out(stdout);
    out << QStringLiteral("%1 rows x 34 columns, %2 pairs; medians of whole processes (export / reference), "
                          "peak memory in MiB\n").arg(rows).arg(pairs);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg("format", -9).arg("export s", 10).arg("reference s", 12).arg("ratio", 7)
               .arg("export MiB", 11).arg("reference MiB", 14);
    out.flush();
    const QString title = QStringLiteral("Lista");
    for (const char *label : formats) {
        const bool measured = !qstrcmp(label, "docx-measured");
        const char *format = measured ? "docx" : label;
        const QString ours = dir.filePath(QStringLiteral("export.%1").arg(format));
        const QString theirs = dir.filePath(QStringLiteral("reference.%1").arg(label));
        auto runOurs = [&] {
            return runChild({cli, "export", "--title", title, "-o", ours}, "/dev/null", config);
        };
        auto runTheirs = [&] {
            if (!qstrcmp(format, "csv"))
                return runChild({"sqlite3", "-csv", database, searchSql()}, theirs);
            if (!qstrcmp(format, "xlsx"))
                return runChild({reference, "xlsx", database, searchSql(), theirs});
            return runChild({reference, "docx", database, searchSql(), theirs, title, ours, measured ? "measured" : ""});
        };
        if (!qstrcmp(format, "docx"))
            runOurs();  // the package parts the reference copies
        out << compare(measured ? "(measured)" : label, pairs, runOurs, runTheirs);
        // The same output: the workbook's sheet and the document part compared by their checksums.
        const char *part = !qstrcmp(format, "xlsx") ? "xl/worksheets/sheet1.xml"
                           : !qstrcmp(format, "docx") ? "word/document.xml" : nullptr;
        if (part)
            out << (partChecksum(ours, part) == partChecksum(theirs, part) ? "   same " : "   DIFFERENT ") << part;
        out << '\n';
        out.flush();
    }
    if (withPostgres) {
        const DatabaseSettings pg = testing::postgresSettings();
        const QString ours = dir.filePath("export-pg.csv"), theirs = dir.filePath("reference-pg.csv");
        const QString copy = QStringLiteral("\\copy (%1) to stdout with (format csv)").arg(searchSql().replace('\n', ' '));
        out << compare("csv (pg)", pairs,
                       [&] { return runChild({cli, "export", "-o", ours}, "/dev/null", pgConfig); },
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
