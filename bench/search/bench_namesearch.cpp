// The name search of the student tab (and the print tab, which shares its
// condition) at 100,000 candidates: the engine's plan and the time of a
// search, from the name index against today's statement, which compares the
// upper-cased name and so reads every row of the campus.
//
// Both sides run the same certificate dataset of a desk (its statement, the
// composed texts of every row found) and differ only in the name condition.
// Today's is given the name as stored (accents included), so both find the
// same rows. Each run is a whole process: it opens the desk, runs one search
// and reports the search's time; the two sides take turns, and the medians
// count.
//
//   bench_namesearch [rows] [repeats] [--pg]
//     (defaults: 100000 rows, 9 repeats; --pg the test PostgreSQL server)

#include "candidates.h"
#include "guardedmain.h"
#include "certificatedataset.h"
#include "desk.h"
#include "median.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <cstdio>

using namespace vellacor;

namespace {

DatabaseSettings settingsFor(const QString &database)
{
    return database == "postgresql" ? testing::postgresSettings() : testing::sqliteSettings(database);
}

// Today's condition: the upper-cased name contains the text as typed.
CertificateDataset::Condition todaysCondition(const QString &typed)
{
    return {QStringLiteral("AND UPPER(NOME_INTERESSADO) LIKE :F_NOME"),
            {{QStringLiteral("F_NOME"), QLatin1Char('%') + typed + QLatin1Char('%')}}};
}

CertificateDataset::Condition conditionOf(const QString &side, const QString &typed, Dialect dialect)
{
    return side == "index" ? CertificateDataset::nameContains(typed, dialect) : todaysCondition(typed);
}

// One search of campus 1 in a process of its own: "milliseconds rows".
int child(const QString &side, const QString &typed, const QString &database)
{
    Desk desk(settingsFor(database), "bench", 1, "A");
    CertificateDataset &certificates = *desk.certificates();
    certificates.takeBaseStatement();
    QElapsedTimer clock;
    clock.start();
    certificates.applyFilter({conditionOf(side, typed, certificates.dataset().dialect())});
    certificates.AbrirCertificado();
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("%.3f %d\n", ms, certificates.dataset().rowCount());
    return 0;
}

// The engine's plan of the certificate statement with the condition.
QStringList plan(const QString &connectionName, const CertificateDataset::Condition &condition)
{
    QString sql = CertificateDataset::designedStatement().replace(CertificateDataset::filterMarker(), condition.text);
    sql.replace(":CODUNIDADE", "1");
    for (const auto &[name, value] : condition.values)
        sql.replace(':' + name, '\'' + value.toString() + '\'');
    const Dialect dialect = dialectOf(connectionName);
    QSqlQuery q(QSqlDatabase::database(connectionName));
    if (!q.exec((dialect == Dialect::Sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + sql))
        return {QStringLiteral("(no plan: %1)").arg(errorText(q))};
    QStringList lines;
    while (q.next())
        lines << q.value(q.record().count() - 1).toString();
    return lines;
}

struct Figures {
    double ms = 0;
    int rows = 0;
};

Figures runChild(const QString &side, const QString &typed, const QString &database)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--child", side, typed, database});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("the %s search failed", qPrintable(side));
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    return {f.value(0).toDouble(), f.value(1).toInt()};
}

} // namespace

static int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == "--child")
        return child(args.value(1), args.value(2), args.value(3));
    const bool postgres = args.removeAll("--pg") > 0;
    const int rows = args.value(0).toInt() > 0 ? args.value(0).toInt() : 100000;
    const int repeats = args.value(1).toInt() > 0 ? args.value(1).toInt() : 9;

    QTemporaryDir dir;
    const DatabaseSettings settings = testing::freshDatabase(postgres ? Dialect::PostgreSql : Dialect::Sqlite, dir, true);
    const QString database = postgres ? QStringLiteral("postgresql") : settings.name;
    Connection conn(settings, "fill");
    const double indexSeconds = bench::addCandidates(conn.name(), rows);

    QTextStream out(stdout);
    if (!postgres)
        out << QStringLiteral("(the %1 rows queued by the triggers brought into the name index in %2 s)\n")
                   .arg(rows).arg(indexSeconds, 0, 'f', 2);
    out << QStringLiteral("%1 candidates on %2 (half of them in the campus searched), %3 repeats, medians of whole "
                          "processes\n")
               .arg(rows).arg(postgres ? "PostgreSQL" : "SQLite").arg(repeats);
    // As typed, and as stored for today's statement.
    const QList<std::pair<QString, QString>> searches{
        {"jose", QString::fromUtf8("JOSÉ")},
        {"conceicao", QString::fromUtf8("CONCEIÇÃO")},
        {QString::fromUtf8("márcia araújo"), QString::fromUtf8("MÁRCIA ARAÚJO")},
        {"pedro simoes gon", QString::fromUtf8("PEDRO SIMÕES GON")},
        {"zz", "ZZ"},
    };
    out << "\nplans (index, then today's), searching " << searches[2].first << ":\n";
    for (const QString &line : plan(conn.name(), CertificateDataset::nameContains(searches[2].first, conn.dialect())))
        out << "  index | " << line.left(160) << '\n';
    for (const QString &line : plan(conn.name(), todaysCondition(searches[2].second)))
        out << "  today | " << line.left(160) << '\n';

    out << QStringLiteral("\n%1 %2 %3 %4 %5 %6\n")
               .arg("typed", -18).arg("index ms", 10).arg("today ms", 10).arg("ratio", 7).arg("rows", 7).arg("(today)", 8);
    out.flush();
    for (const auto &[typed, stored] : searches) {
        QList<double> index, today;
        Figures found, todays;
        for (int r = 0; r < repeats; ++r) {
            if (r % 2 == 0) {
                found = runChild("index", typed, database);
                todays = runChild("today", stored, database);
            } else {
                todays = runChild("today", stored, database);
                found = runChild("index", typed, database);
            }
            index << found.ms;
            today << todays.ms;
        }
        const double i = testing::median(index), t = testing::median(today);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(typed, -18).arg(i, 10, 'f', 2).arg(t, 10, 'f', 2).arg(t / i, 7, 'f', 1).arg(found.rows, 7)
                   .arg(todays.rows, 8);
        out.flush();
    }
    return 0;
}

int main(int argc, char **argv)
{
    return bench::guardedMain(&run, argc, argv);
}
