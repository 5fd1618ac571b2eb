// Look-ups per second and latency of the verification service on PostgreSQL,
// driven by wrk (keep-alive, 100 codes) at 1, 16, 64 and 256 connections,
// each round paired with pgbench running the service's own statement at the
// same concurrency; then the service's memory over a long run of look-ups.
//
//   bench_verify [--seconds S] [--soak N] [--program PATH ...] [--setting KEY=VALUE ...]
//
// --seconds  length of each round (default 3)
// --soak     look-ups of the memory run (default 1,000,000; 0: none)
// --program  a vellacor-verifica to measure, more than once to set builds
//            side by side (default: the one built beside this program)
// --setting  a [verifier] line for every service measured
//
// Needs the test PostgreSQL server (VELLACOR_SERVERS_DIR with its pg.env),
// wrk and pgbench.

#include "connection.h"
#include "lookuppool.h"
#include "printregister.h"
#include "procstatus.h"
#include "testdb.h"
#include "verificationcode.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace vellacor;

namespace {

constexpr int Codes = 100;  // the codes asked, the same for both sides
constexpr int Pairs = 3;
const int ClientCounts[] = {1, 16, 64, 256};

struct Figures {
    double rate = 0;          // look-ups per second
    double p50 = 0, p99 = 0;  // milliseconds
    long long requests = 0;
    long long failures = 0;   // non-2xx answers and socket errors
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// wrk's latency ("812.00us", "1.23ms", "2.00s") in milliseconds.
double milliseconds(const QString &text)
{
    const auto m = QRegularExpression(R"(([0-9.]+)(us|ms|s))").match(text);
    const double n = m.captured(1).toDouble();
    return m.captured(2) == "us" ? n / 1000 : m.captured(2) == "s" ? n * 1000 : n;
}

// A wrk script asking the codes at random, one per request.
QString writeWrkScript(const QStringList &codes, const QTemporaryDir &dir)
{
    const QString path = dir.filePath("codes.lua");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QTextStream out(&f);
    out << "local codes = {";
    for (const QString &c : codes)
        out << "\"" << c << "\",";
    out << "}\n"
           "math.randomseed(os.time() + math.floor(os.clock() * 1000000))\n"
           "request = function()\n"
           "  return wrk.format(\"GET\", \"/api/validar?codigo=\" .. codes[math.random(#codes)])\n"
           "end\n";
    return path;
}

Figures wrkRound(quint16 port, const QString &script, int clients, double seconds)
{
    QProcess wrk;
    wrk.start("wrk", {"-t", QString::number(std::min(clients, 4)), "-c", QString::number(clients), "-d",
                      QStringLiteral("%1s").arg(std::max(1, int(seconds))), "--latency", "-s", script,
                      QStringLiteral("http://127.0.0.1:%1").arg(port)});
    wrk.waitForFinished(int(seconds * 1000) + 60000);
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    Figures f;
    f.rate = QRegularExpression(R"(Requests/sec:\s+([0-9.]+))").match(out).captured(1).toDouble();
    f.p50 = milliseconds(QRegularExpression(R"(\n\s+50%\s+(\S+))").match(out).captured(1));
    f.p99 = milliseconds(QRegularExpression(R"(\n\s+99%\s+(\S+))").match(out).captured(1));
    f.requests = QRegularExpression(R"((\d+) requests in)").match(out).captured(1).toLongLong();
    f.failures = QRegularExpression(R"(Non-2xx or 3xx responses: (\d+))").match(out).captured(1).toLongLong();
    const auto errors = QRegularExpression(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))").match(out);
    for (int i = 1; i <= 4; ++i)
        f.failures += errors.captured(i).toLongLong();
    return f;
}

// pgbench with the service's statement, one script per code (picked at random).
Figures pgbenchRound(const DatabaseSettings &db, const QStringList &scripts, int clients, double seconds,
                     const QTemporaryDir &dir)
{
    const QString prefix = dir.filePath(QStringLiteral("pgb%1").arg(QRandomGenerator::global()->generate()));
    QStringList args{"-n", "-M", "prepared", "-c", QString::number(clients), "-j", QString::number(std::min(clients, 8)),
                     "-T", QString::number(std::max(1, int(seconds))), "--log", "--log-prefix=" + prefix,
                     "-h", db.host, "-p", QString::number(db.port), "-U", db.user};
    for (const QString &s : scripts)
        args << "-f" << s;
    args << db.name;
    QProcess p;
    p.start("pgbench", args);
    p.waitForFinished(int(seconds * 1000) + 60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    Figures f;
    f.rate = QRegularExpression(R"(tps = ([0-9.]+) \(without initial connection time\))").match(out).captured(1).toDouble();
    std::vector<double> all;
    for (const QFileInfo &log : QDir(dir.path()).entryInfoList({QFileInfo(prefix).fileName() + "*"})) {
        QFile file(log.filePath());
        file.open(QIODevice::ReadOnly);
        while (!file.atEnd()) {
            const QList<QByteArray> parts = file.readLine().split(' ');
            if (parts.size() > 2)
                all.push_back(parts[2].toDouble() / 1000.0);  // microseconds
        }
        file.remove();
    }
    // pgbench logs 0 for a transaction whose answer had already arrived when
    // its thread looked, so its median may read 0 at many clients per thread.
    f.p50 = percentile(all, 0.50);
    f.p99 = percentile(all, 0.99);
    return f;
}

// The machine's load average over the last minute: other work on a shared
// machine moves the figures, so each row says how busy it was.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
}

// A service process on a free port; stopped by the destructor.
struct Service {
    QProcess process;
    quint16 port = 0;

    Service(const QString &program, const QString &ini)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLACOR_CONFIG", ini);
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());  // one log line per look-up
        process.start(program, {});
        process.waitForReadyRead(30000);
        const QString base = QString::fromLatin1(process.readLine()).section("://", 1).trimmed();
        port = quint16(base.section(':', 1).section('/', 0, 0).toUInt());
    }
    ~Service()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }
};

void measure(QTextStream &out, const QString &program, const QString &ini, const DatabaseSettings &db,
             const QString &wrkScript, const QStringList &pgScripts, double seconds, long long soak,
             const QTemporaryDir &dir)
{
    Service service(program, ini);
    if (service.port == 0) {
        out << program << ": the service did not start\n" << Qt::flush;
        return;
    }
    out << "\n" << program << " (its default threads and sessions) vs pgbench, same statement, " << seconds
        << " s rounds, median of " << Pairs << " pairs\n"
        << "clients | service look-ups/s  p50 ms  p99 ms  failed | pgbench tps  p50 ms  p99 ms | rate ratio  p99 ratio"
           " | rate ratio of each pair | load\n"
        << Qt::flush;
    wrkRound(service.port, wrkScript, 16, 1);  // warm up: sessions connected, statements prepared
    for (const int clients : ClientCounts) {
        std::vector<double> ratios, p99s, s50, s99, g50, g99, srate, grate;
        long long failed = 0;
        for (int pair = 0; pair < Pairs; ++pair) {
            const Figures s = wrkRound(service.port, wrkScript, clients, seconds);
            const Figures g = pgbenchRound(db, pgScripts, clients, seconds, dir);
            ratios.push_back(g.rate > 0 ? s.rate / g.rate : 0);
            p99s.push_back(g.p99 > 0 ? s.p99 / g.p99 : 0);
            srate.push_back(s.rate);
            grate.push_back(g.rate);
            s50.push_back(s.p50);
            s99.push_back(s.p99);
            g50.push_back(g.p50);
            g99.push_back(g.p99);
            failed += s.failures;
        }
        QString each;
        for (const double r : ratios)
            each += QString::asprintf(" %.2f", r);
        out << QString::asprintf("%7d | %18.0f  %6.3f  %6.3f  %6lld | %11.0f  %6.3f  %6.3f | %10.2f  %9.2f |", clients,
                                 median(srate), median(s50), median(s99), failed, median(grate), median(g50),
                                 median(g99), median(ratios), median(p99s))
            << each << QString::asprintf(" | %.1f\n", loadAverage()) << Qt::flush;
    }
    if (soak <= 0)
        return;
    // Memory over a long run: wrk rounds of 10 s at 64 connections until the
    // look-ups reach the soak count, the resident size after each.
    out << "memory over " << soak << " look-ups at 64 connections (VmRSS MiB after each 10 s):";
    long long done = 0;
    const long long start = testing::statusKib("VmRSS", service.process.processId());
    long long last = start;
    while (done < soak) {
        const Figures f = wrkRound(service.port, wrkScript, 64, 10);
        if (f.requests == 0)
            break;
        done += f.requests;
        last = testing::statusKib("VmRSS", service.process.processId());
        out << QString::asprintf(" %.1f", last / 1024.0) << Qt::flush;
    }
    out << QString::asprintf("\n  %lld look-ups: %.1f MiB after warm-up, %.1f MiB at the end\n", done, start / 1024.0,
                             last / 1024.0)
        << Qt::flush;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addOption({"seconds", "Length of each round.", "S", "3"});
    cli.addOption({"soak", "Look-ups of the memory run.", "N", "1000000"});
    cli.addOption({"program", "A vellacor-verifica to measure.", "PATH"});
    cli.addOption({"setting", "A [verifier] line for the service (pool=4).", "KEY=VALUE"});
    cli.process(app);
    const double seconds = cli.value("seconds").toDouble();
    const long long soak = cli.value("soak").toLongLong();
    QStringList programs = cli.values("program");
    if (programs.isEmpty())
        programs << QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica");

    QTemporaryDir dir;
    const DatabaseSettings db = testing::freshDatabase(Dialect::PostgreSql, dir, true);

    // A register of 20,000 prints; the look-ups ask 100 of them.
    QStringList codes, scripts;
    {
        Connection conn(db, "bench");
        QList<verification::PrintEntry> entries;
        for (int i = 0; i < 20000; ++i)
            entries.append({verification::newCode(), QString::number(100000 + i), "2012", 1, "Certificado", "",
                            "Natal, 20 de março de 2011", "Candidato " + QString::number(i)});
        verification::PrintRegister(conn.name()).record(entries, 1001, "BENCH");
        testing::exec(conn.name(), "ANALYZE");
        for (int i = 0; i < Codes; ++i) {
            codes << entries[i * 200].code;
            const QString path = dir.filePath(QStringLiteral("q%1.sql").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // The statement the service prepares, with the code in place of its input.
            QString statement = verification::LookupPool::statement(Dialect::PostgreSql);
            statement.replace(QStringLiteral("?"), QStringLiteral("'%1'").arg(entries[i * 200].code));
            f.write((statement + QStringLiteral(";\n")).toUtf8());
            scripts << path;
        }
    }
    const QString wrkScript = writeWrkScript(codes, dir);
    QString verifier = QStringLiteral("[verifier]\nlisten=127.0.0.1\nport=0\nlookups=0\nperclient=0\n");
    for (const QString &line : cli.values("setting"))
        verifier += line + u'\n';
    const QString ini = testing::writeIni(dir, db, verifier);

    QTextStream out(stdout);
    out << "verification service vs pgbench on " << QThread::idealThreadCount() << " processors\n";
    for (const QString &program : programs)
        measure(out, program, ini, db, wrkScript, scripts, seconds, soak, dir);
    return 0;
}
