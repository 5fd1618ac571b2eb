// What the history costs the import: the same import of the same file into
// a fresh database with the history and into one without it (as before
// upgrade-db added it), each a whole process of its own, the two taking
// turns; then the history's size per line after a large import and after a
// re-import of it in which every grade differs.

#include "historycost.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "historydb.h"
#include "median.h"
#include "resultsimporter.h"
#include "testdb.h"
#include "testdesk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace vellacor::bench {
namespace {

Dialect driverNamed(const QString &name)
{
    return name == QLatin1String("postgresql") ? Dialect::PostgreSql : Dialect::Sqlite;
}

int importFile(testing::TestDesk &s, const QString &path)
{
    ResultsImporter importer(*s.certificates);
    if (importer.importFile(path, "2012") != ResultsImporter::Outcome::Completed)
        qFatal("import ended badly (%d rows)", importer.rowsSaved());
    return importer.rowsSaved();
}

// One import process, start to end, over a database prepared for it.
double childSeconds(const QString &engine, const QString &database, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {"--history-child", engine, database, path});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("the import process failed");
    return t.nsecsElapsed() / 1e9;
}

// The history's table and index, in bytes.
qint64 historyBytes(const Connection &c)
{
    QSqlQuery q(c.database());
    const bool ok = c.dialect() == Dialect::PostgreSql
                        ? q.exec("SELECT pg_total_relation_size('enem_historico_gravacoes')")
                        : q.exec("SELECT SUM(pgsize) FROM dbstat WHERE name IN ('ENEM_HISTORICO_GRAVACOES', "
                                 "'ENEM_HISTORICO_CANDIDATO')");
    if (!ok || !q.next())
        qFatal("history size: the database cannot tell");
    return q.value(0).toLongLong();
}

} // namespace

int historyChild(const QStringList &args)
{
    // --history-child ENGINE DATABASE FILE
    DatabaseSettings settings = driverNamed(args.value(2)) == Dialect::Sqlite ? testing::sqliteSettings(args.value(3))
                                                                                      : testing::postgresSettings();
    testing::TestDesk s(settings);
    s.activate();
    importFile(s, args.value(4));
    return 0;
}

void benchHistory(const QString &engine, const QTemporaryDir &dir, const QString &path, int lines, int rounds)
{
    const Dialect driver = driverNamed(engine);
    QList<double> with, without, ratios;
    for (int round = 0; round < rounds; ++round) {
        double seconds[2] = {0, 0};
        // Half the pairs start with the history, half without it.
        for (const bool on : round % 2 ? QList<bool>{false, true} : QList<bool>{true, false}) {
            const DatabaseSettings fresh = testing::freshDatabase(driver, dir, true);
            if (!on)
                testing::removeHistory(fresh);
            seconds[on] = childSeconds(engine, fresh.name, path);
        }
        with << lines / seconds[1];
        without << lines / seconds[0];
        ratios << seconds[1] / seconds[0];
    }
    QTextStream(stdout) << QStringLiteral("  history, %1 lines, whole processes: %2 lines/s with it, %3 without "
                                          "(median of %4 pairs: %5 % slower)\n")
                               .arg(lines)
                               .arg(testing::median(with), 0, 'f', 0)
                               .arg(testing::median(without), 0, 'f', 0)
                               .arg(rounds)
                               .arg((testing::median(ratios) - 1) * 100, 0, 'f', 1);
}

void benchHistorySize(const QString &engine, const QTemporaryDir &dir, const QString &path, const QString &changed,
                      int lines)
{
    testing::TestDesk s(testing::freshDatabase(driverNamed(engine), dir, true));
    s.activate();
    const qint64 empty = historyBytes(s.conn);
    importFile(s, path);
    const qint64 imported = historyBytes(s.conn);
    ResultsImporter again(*s.certificates);
    again.setExistingRows(ResultsImporter::ExistingRows::Overwrite);
    if (again.importFile(changed, "2012") != ResultsImporter::Outcome::Completed)
        qFatal("re-import ended badly");
    const qint64 reimported = historyBytes(s.conn);
    QTextStream(stdout) << QStringLiteral("  history size, %1 lines: %2 bytes a line imported, %3 bytes a line "
                                          "re-imported with every grade changed (%4 MiB in all)\n")
                               .arg(lines)
                               .arg(double(imported - empty) / lines, 0, 'f', 0)
                               .arg(double(reimported - imported) / lines, 0, 'f', 0)
                               .arg(reimported / 1048576.0, 0, 'f', 1);
}

} // namespace vellacor::bench
