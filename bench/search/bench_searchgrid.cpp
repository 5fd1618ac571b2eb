// The search tab's grid at a million candidates: how long after "Pesquisar"
// the first rows are painted, how long until the number found shows, and the
// process's peak memory, against the grid as it was (the whole result read
// into a dataset before the first line shows), in the same run.
//
// Each side is a whole process of its own, started afresh for every run: a
// desk over the database (offscreen), its "Relatórios" tab shown at
// 1366x768, "Pesquisar" pressed with every campus, every year and the name
// ordering. The clock starts at the press and stops when the grid's lines
// have been painted with rows; the peak is the process's high-water mark at
// the end. The two sides take turns (the order alternates from pair to
// pair); the medians of the pairs count.
//
//   bench_searchgrid [rows] [pairs] [--pg] [--db FILE]
//     (defaults: 1000000 rows, 3 pairs; --pg the test PostgreSQL server,
//      VELLACOR_SERVERS_DIR with its pg.env; --db keeps the SQLite file
//      between runs, filled when it has no candidates)

#include "candidates.h"
#include "guardedmain.h"
#include "datasetmodel.h"
#include "desk.h"
#include "median.h"
#include "procstatus.h"
#include "searchpage.h"
#include "testdb.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>

using namespace vellacor;

namespace {

DatabaseSettings settingsFor(const QString &database)
{
    return database == "postgresql" ? testing::postgresSettings() : testing::sqliteSettings(database);
}

// Calls `done` once the window's repaint that painted the view's viewport
// with lines is over (the repaint runs within the window's update request,
// sent here again so that the moment after it is known).
void whenPainted(QTableView *view, std::function<void()> done)
{
    struct Watch : QObject {
        QTableView *view = nullptr;
        std::function<void()> done;
        bool linesPainted = false;
        bool inside = false;
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            if (watched == view->viewport()) {
                if (e->type() == QEvent::Paint && view->model()->rowCount() > 0)
                    linesPainted = true;
                return false;
            }
            if (e->type() != QEvent::UpdateRequest || inside || !done)
                return false;
            inside = true;
            QCoreApplication::sendEvent(watched, e);
            inside = false;
            if (linesPainted)
                std::exchange(done, nullptr)();
            return true;
        }
    };
    auto *watch = new Watch;
    watch->view = view;
    watch->done = std::move(done);
    watch->setParent(view);
    view->viewport()->installEventFilter(watch);
    view->window()->installEventFilter(watch);
}

void report(double firstRowsMs, double countMs, int rows)
{
    std::printf("%.2f %.2f %lld %d\n", firstRowsMs, countMs, testing::statusKib("VmHWM"), rows);
    std::fflush(stdout);
}

// The tab as it is: the first rows from a block, the count after them.
int childTab(const QString &database)
{
    Desk desk(settingsFor(database), "bench", 1, "A");
    SearchPage page(desk);
    page.openCampusList();
    page.openYearList();
    page.selectAllYears();
    page.resize(1366, 768);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        qFatal("the tab was never shown");
    auto *grid = page.findChild<QTableView *>("DBGridRelatorio");
    QElapsedTimer clock;
    double firstRows = -1, counted = -1;
    const auto finish = [&] {
        if (firstRows >= 0 && counted >= 0) {
            report(firstRows, counted, grid->model()->rowCount());
            qApp->quit();
        }
    };
    whenPainted(grid, [&] {
        firstRows = clock.nsecsElapsed() / 1e6;
        finish();
    });
    QObject::connect(&page, &SearchPage::rowsCounted, [&] {
        counted = clock.nsecsElapsed() / 1e6;
        finish();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        page.findChild<QPushButton *>("btPesquisar")->click();
    });
    return qApp->exec();
}

// The grid as it was: the whole result read into the dataset, then shown.
int childWholeResult(const QString &database)
{
    Desk desk(settingsFor(database), "bench", 1, "A");
    Dataset result(desk.connectionName());
    QTableView grid;
    QList<GridColumn> columns;
    for (const QString &name : search::resultColumns())
        columns.append({name, name, 0});
    bindGrid(&grid, &result, columns);
    grid.resize(1366, 700);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid))
        qFatal("the grid was never shown");
    QElapsedTimer clock;
    whenPainted(&grid, [&] {
        const double ms = clock.nsecsElapsed() / 1e6;
        report(ms, ms, result.rowCount());  // its count is the rows read
        qApp->quit();
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        search::prepareSearch(result, search::SearchChoice{});
        result.open();
    });
    return qApp->exec();
}

struct Run {
    double firstRowsMs = 0, countMs = 0, peakMiB = 0, processSeconds = 0;
    int rows = 0;
};

Run runChild(const QString &mode, const QString &database)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {"--child", mode, database});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("%s: the child failed", qPrintable(mode));
    Run run;
    run.processSeconds = clock.nsecsElapsed() / 1e9;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 4)
        qFatal("%s: no figures", qPrintable(mode));
    run.firstRowsMs = figures[0].toDouble();
    run.countMs = figures[1].toDouble();
    run.peakMiB = figures[2].toDouble() / 1024.0;
    run.rows = figures[3].toInt();
    return run;
}

int candidatesIn(const QString &connectionName)
{
    QSqlQuery q(QSqlDatabase::database(connectionName));
    return q.exec("SELECT COUNT(*) FROM ENEM_CERTIFICADO") && q.next() ? q.value(0).toInt() : 0;
}

// The database the runs read, with `rows` candidates.
QString prepareDatabase(bool postgres, const QString &kept, int rows, const QTemporaryDir &dir, QTextStream &out)
{
    QElapsedTimer clock;
    clock.start();
    QString database = postgres ? QStringLiteral("postgresql") : kept;
    if (!postgres && !kept.isEmpty() && QFile::exists(kept)) {
        Connection conn(testing::sqliteSettings(kept), "check");
        if (candidatesIn(conn.name()) == rows)
            return kept;
        QFile::remove(kept);
    }
    if (postgres) {
        testing::freshDatabase(Dialect::PostgreSql, dir, true);
    } else if (database.isEmpty()) {
        database = testing::freshDatabase(Dialect::Sqlite, dir, true).name;
    } else {
        Connection conn(testing::sqliteSettings(database), "create");
        schema::createTables(conn.database(), conn.dialect());
        demo::seedDemo(conn.database());
    }
    Connection conn(settingsFor(database), "fill");
    QSqlQuery(conn.database()).exec("DELETE FROM ENEM_CERTIFICADO");
    bench::addCandidates(conn.name(), rows);
    out << QStringLiteral("(%1 candidates written in %2 s)\n").arg(rows).arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1);
    return database;
}

} // namespace

static int run(int argc, char **argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString database = QString::fromLocal8Bit(argv[3]);
        return qstrcmp(argv[2], "tab") == 0 ? childTab(database) : childWholeResult(database);
    }
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool postgres = args.removeAll("--pg") > 0;
    QString kept;
    if (const qsizetype at = args.indexOf("--db"); at >= 0 && at + 1 < args.size()) {
        kept = args.at(at + 1);
        args.remove(at, 2);
    }
    const int rows = args.value(0).toInt() > 0 ? args.value(0).toInt() : 1000000;
    const int pairs = args.value(1).toInt() > 0 ? args.value(1).toInt() : 3;

    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString database = prepareDatabase(postgres, kept, rows, dir, out);
    out << QStringLiteral("%1 candidates on %2, %3 pairs, medians; each side a whole process\n")
               .arg(rows).arg(postgres ? "PostgreSQL" : "SQLite").arg(pairs);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg("grid", -22).arg("first rows ms", 14).arg("count ms", 10).arg("peak MiB", 10).arg("process s", 10)
               .arg("rows", 9);
    out.flush();
    QList<Run> tab, whole;
    for (int p = 0; p < pairs; ++p) {
        if (p % 2 == 0) {
            tab << runChild("tab", database);
            whole << runChild("whole", database);
        } else {
            whole << runChild("whole", database);
            tab << runChild("tab", database);
        }
    }
    const auto line = [&](const char *label, const QList<Run> &runs) {
        QList<double> first, count, peak, process;
        for (const Run &r : runs) {
            first << r.firstRowsMs;
            count << r.countMs;
            peak << r.peakMiB;
            process << r.processSeconds;
        }
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(label, -22).arg(testing::median(first), 14, 'f', 1).arg(testing::median(count), 10, 'f', 1)
                   .arg(testing::median(peak), 10, 'f', 1).arg(testing::median(process), 10, 'f', 2)
                   .arg(runs.first().rows, 9);
        return testing::median(first);
    };
    const double ours = line("tab (block, count)", tab);
    const double theirs = line("whole result (before)", whole);
    out << QStringLiteral("first rows: %1 ms, %2x faster than before; goal 150 ms: %3\n")
               .arg(ours, 0, 'f', 1).arg(theirs / ours, 0, 'f', 1).arg(ours <= 150 ? "met" : "NOT MET");
    return 0;
}

int main(int argc, char **argv)
{
    return bench::guardedMain(&run, argc, argv);
}
