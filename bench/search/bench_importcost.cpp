// What the search's indexes cost the import: the same import of the same
// results file into a fresh database as init-db makes it (the name index,
// on SQLite its queue and triggers, and the orderings' indexes), into one
// without the name index, and into one without any of them (the database as
// it was before they came), each import a whole process of its own, the
// three taking turns round by round; the medians count, and for each side
// the median of its ratio and its difference to the database without the
// indexes in the same round. A second file writes every row again with another
// name, which on SQLite queues every row once more.
//
// On SQLite the rows an import queues wait for the first name search, which
// brings them into the full-text table (when 2,000 or more wait); that
// catch-up is timed on its own after each import with the index.
//
//   bench_importcost [lines] [pairs] [--pg]
//     (defaults: 10,000 lines, 5 rounds; --pg the test PostgreSQL server,
//      VELLACOR_SERVERS_DIR with its pg.env. TMPDIR=/dev/shm keeps a busy
//      disk out of SQLite's commits.)

#include "candidates.h"
#include "guardedmain.h"
#include "median.h"
#include "resultsimporter.h"
#include "searchindex.h"
#include "testdb.h"
#include "testdesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vellacor;

namespace {

enum class Side { Index, NoNameIndex, Before };
const Side sides[] = {Side::Index, Side::NoNameIndex, Side::Before};

const char *sideName(Side side)
{
    switch (side) {
    case Side::Index: return "with the indexes";
    case Side::NoNameIndex: return "without the name index";
    case Side::Before: return "without any (as before)";
    }
    return "";
}

// A long-layout results file; `renamed` gives each candidate another name.
void writeResultsFile(const QString &path, int lines, bool renamed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray out = "id_candidato;id_inscricao;nome;nome_mae;documento;orgao;uf;endereco;numero;complemento;"
                     "bairro;cidade;cep;uf_end;cpf;dt_nascimento;n1;n2;n3;n4;n5;situacao;tp_ensino;entidade\r\n";
    const auto &first = bench::firstNames;
    const auto &last = bench::surnames;
    for (int i = 0; i < lines; ++i) {
        const int n = i + (renamed ? 7 : 0);
        const QString name = first[n % first.size()] + ' ' + last[(n / 30) % last.size()] + ' ' + last[i % last.size()];
        out += QStringLiteral("%1;%2;%3;MARIA %1;RG%1;SSP;ZV;RUA DAS ACÁCIAS;%4;;CENTRO;ZELVARIA;70000000;ZV;"
                              "%5;%6/%7/1995;%8.5;%9,25;600;NULL;550;CONCLUIDO;1;SECRETARIA DE EDUCAÇÃO\r\n")
                   .arg(i)
                   .arg(100000000 + i)
                   .arg(name)
                   .arg(i % 1000)
                   .arg(10000000000LL + i)
                   .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                   .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                   .arg(400 + i % 500)
                   .arg(300 + i % 600)
                   .toLatin1();
    }
    f.write(out);
}

// The database as init-db makes it, less the side's indexes (by the names
// init-db gives them).
void removeIndexes(const DatabaseSettings &settings, Side side)
{
    if (side == Side::Index)
        return;
    Connection c(settings, "bench-setup");
    QStringList drops;
    if (c.dialect() == Dialect::Sqlite)
        drops << "DROP TRIGGER ENEM_CERTIFICADO_BUSCA_I" << "DROP TRIGGER ENEM_CERTIFICADO_BUSCA_U"
              << "DROP TRIGGER ENEM_CERTIFICADO_BUSCA_D" << "DROP TABLE ENEM_CERTIFICADO_BUSCA"
              << "DROP TABLE ENEM_CERTIFICADO_BUSCA_FILA";
    else
        drops << "DROP INDEX ENEM_CERT_BUSCA_NOME";
    if (side == Side::Before)
        drops << "DROP INDEX ENEM_CERT_ORDEM_NOME" << "DROP INDEX ENEM_CERT_ORDEM_LIVRO";
    for (const QString &sql : drops)
        testing::exec(c.name(), sql);
}

DatabaseSettings settingsFor(const QString &database)
{
    return database == "postgresql" ? testing::postgresSettings() : testing::sqliteSettings(database);
}

// The import process: --child DATABASE FILE [RENAMED-FILE], each file
// imported in turn, every existing row written again.
int child(const QStringList &args)
{
    testing::TestDesk s(settingsFor(args.value(1)));
    s.activate();
    for (const QString &path : args.mid(2)) {
        ResultsImporter importer(*s.certificates);
        importer.setExistingRows(ResultsImporter::ExistingRows::Overwrite);
        if (importer.importFile(path, "2012") != ResultsImporter::Outcome::Completed)
            qFatal("import ended badly (%d rows): %s", importer.rowsSaved(), qPrintable(importer.error()));
    }
    return 0;
}

double childSeconds(const QString &database, const QStringList &files)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), QStringList{"--child", database} + files);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("the import process failed");
    return t.nsecsElapsed() / 1e9;
}

// What the first name search after the import pays to bring the queued rows in.
double catchUpSeconds(const DatabaseSettings &settings, int *rows)
{
    Connection c(settings, "bench-catch-up");
    QElapsedTimer t;
    t.start();
    *rows = searchindex::catchUp(c.name());
    return t.nsecsElapsed() / 1e9;
}

struct Figures {
    QList<double> seconds[3];
    QList<double> catchUp;
    int queued = 0;
};

void benchImport(QTextStream &out, Dialect dialect, const QTemporaryDir &dir, const QString &label,
                 const QStringList &files, int lines, int rounds)
{
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with another side, so a busy machine weighs on all three.
        for (int k = 0; k < 3; ++k) {
            const Side side = sides[(round + k) % 3];
            const DatabaseSettings fresh = testing::freshDatabase(dialect, dir, true);
            removeIndexes(fresh, side);
            const QString database = dialect == Dialect::Sqlite ? fresh.name : QStringLiteral("postgresql");
            f.seconds[int(side)] << childSeconds(database, files);
            if (side == Side::Index && dialect == Dialect::Sqlite)
                f.catchUp << catchUpSeconds(fresh, &f.queued);
        }
    }
    const double rowsWritten = double(lines) * files.size();
    out << "  " << label << QStringLiteral(" (%1 rows written, median of %2 rounds, whole processes):\n")
                              .arg(qlonglong(rowsWritten)).arg(rounds);
    for (const Side side : sides) {
        // Each side against the database without the indexes of its own round.
        QList<double> ratios, extra;
        for (int r = 0; r < rounds; ++r) {
            ratios << f.seconds[int(side)][r] / f.seconds[int(Side::Before)][r];
            extra << (f.seconds[int(side)][r] - f.seconds[int(Side::Before)][r]) / rowsWritten * 1e6;
        }
        const double s = testing::median(f.seconds[int(side)]);
        out << QStringLiteral("    %1 %2 s, %3 rows/s, ratio %4, %5 us a row more\n")
                   .arg(QLatin1String(sideName(side)), -26)
                   .arg(s, 7, 'f', 3)
                   .arg(rowsWritten / s, 7, 'f', 0)
                   .arg(testing::median(ratios), 5, 'f', 3)
                   .arg(testing::median(extra), 6, 'f', 1);
    }
    if (!f.catchUp.isEmpty())
        out << QStringLiteral("    then the first name search brings the %1 queued rows in: %2 s, %3 us a row\n")
                   .arg(f.queued)
                   .arg(testing::median(f.catchUp), 0, 'f', 3)
                   .arg(testing::median(f.catchUp) / f.queued * 1e6, 0, 'f', 1);
    out.flush();
}

int intArgument(const QStringList &args, int at, int fallback)
{
    const int value = args.value(at).toInt();
    return value > 0 ? value : fallback;
}

} // namespace

static int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == "--child")
        return child(args);
    const bool postgres = args.removeAll("--pg") > 0;
    const int lines = intArgument(args, 0, 10000);
    const int rounds = intArgument(args, 1, 5);

    QTemporaryDir dir;
    const QString path = dir.filePath("results.txt"), renamed = dir.filePath("renamed.txt");
    writeResultsFile(path, lines, false);
    writeResultsFile(renamed, lines, true);

    QTextStream out(stdout);
    out << QStringLiteral("import of %1 lines (a commit per line, with the change history), the search's indexes "
                          "against the database without them\n")
               .arg(lines);
    for (const Dialect dialect : postgres ? QList<Dialect>{Dialect::Sqlite, Dialect::PostgreSql} : QList<Dialect>{Dialect::Sqlite}) {
        out << (dialect == Dialect::Sqlite ? "SQLite\n" : "PostgreSQL\n");
        benchImport(out, dialect, dir, "new rows", {path}, lines, rounds);
        benchImport(out, dialect, dir, "new rows, then each written again renamed", {path, renamed}, lines, rounds);
    }
    return 0;
}

int main(int argc, char **argv)
{
    return bench::guardedMain(&run, argc, argv);
}
