// Look-ups per second and latency of the verification service on PostgreSQL
// at 1, 16 and 64 concurrent clients, each round paired with pgbench running
// the service's own query at the same concurrency; then the service's memory
// after 100,000 look-ups.
//
//   bench_verify [seconds per round]   (needs the test PostgreSQL server:
//                                       VELLACOR_SERVERS_DIR with its pg.env)

#include "procstatus.h"
#include "connection.h"
#include "printregister.h"
#include "testdb.h"
#include "verificationcode.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vellacor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Codes = 100;  // the codes asked, the same for both sides
constexpr int Pairs = 3;

struct Figures {
    double rate = 0;  // look-ups per second
    double p50 = 0, p99 = 0;  // milliseconds
};

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * v.size()))];
}

// One keep-alive client: asks random codes until the deadline; latencies in ms.
void client(quint16 port, const QStringList &codes, Clock::time_point until, std::vector<double> &latencies,
            long long limit, std::atomic<long long> &done)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
        ::close(fd);
        return;
    }
    QRandomGenerator rng(quint32(reinterpret_cast<quintptr>(&latencies)));
    std::string buffer;
    char chunk[8192];
    while (Clock::now() < until && (limit <= 0 || done.load() < limit)) {
        const std::string request = "GET /api/validar?codigo=" + codes[rng.bounded(codes.size())].toStdString() +
                                    " HTTP/1.1\r\nHost: bench\r\n\r\n";
        const auto start = Clock::now();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0)
            break;
        buffer.clear();
        size_t need = std::string::npos;
        while (need == std::string::npos || buffer.size() < need) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            buffer.append(chunk, size_t(n));
            const size_t end = buffer.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                std::string head = buffer.substr(0, end);
                std::transform(head.begin(), head.end(), head.begin(), ::tolower);
                const size_t at = head.find("content-length:");
                need = end + 4 + (at == std::string::npos ? 0 : std::stoul(head.substr(at + 15)));
            }
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++done;
    }
    ::close(fd);
}

Figures serviceRound(quint16 port, const QStringList &codes, int clients, double seconds, long long limit = 0)
{
    std::vector<std::vector<double>> latencies(clients);
    std::vector<std::thread> threads;
    threads.reserve(clients);
    std::atomic<long long> done{0};
    const auto start = Clock::now();
    const auto until = limit > 0 ? start + std::chrono::hours(1) : start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, port, std::cref(codes), until, std::ref(latencies[i]), limit, std::ref(done));
    for (auto &t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    Figures f;
    f.rate = all.size() / elapsed;
    f.p50 = percentile(all, 0.50);
    f.p99 = percentile(all, 0.99);
    return f;
}

// pgbench with the service's query, one script per code (picked at random).
Figures pgbenchRound(const DatabaseSettings &db, const QStringList &scripts, int clients, double seconds,
                     const QTemporaryDir &dir)
{
    const QString prefix = dir.filePath(QStringLiteral("pgb%1").arg(QRandomGenerator::global()->generate()));
    QStringList args{"-n", "-M", "prepared", "-c", QString::number(clients), "-j", QString::number(std::min(clients, 8)),
                     "-T", QString::number(int(seconds)), "--log", "--log-prefix=" + prefix,
                     "-h", db.host, "-p", QString::number(db.port), "-U", db.user};
    for (const QString &s : scripts)
        args << "-f" << s;
    args << db.name;
    QProcess p;
    p.start("pgbench", args);
    p.waitForFinished(int(seconds * 1000) + 60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    Figures f;
    const auto m = QRegularExpression(R"(tps = ([0-9.]+) \(without initial connection time\))").match(out);
    f.rate = m.captured(1).toDouble();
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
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
            // The statement the service prepares, with the code as its input.
            QString statement = verification::PrintRegister::lookupStatement();
            statement.replace(QStringLiteral(":CODIGO"), QStringLiteral("'%1'").arg(entries[i * 200].code));
            f.write((statement + QStringLiteral(";\n")).toUtf8());
            scripts << path;
        }
    }

    const QString ini = testing::writeIni(dir, db, "[verifier]\nlisten=127.0.0.1\nport=0\nlookups=0\n");
    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLACOR_CONFIG", ini);
    service.setProcessEnvironment(env);
    service.setStandardErrorFile(QProcess::nullDevice());  // one log line per look-up
    service.start(QStringLiteral(VELLACOR_BIN_DIR "/vellacor-verifica"), {});
    service.waitForReadyRead(10000);
    const QString base = QString::fromLatin1(service.readLine()).section("://", 1).trimmed();
    const quint16 port = quint16(base.section(':', 1).section('/', 0, 0).toUInt());
    if (port == 0) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }

    QTextStream out(stdout);
    out << "verification service (" << 2 * QThread::idealThreadCount() << " threads, its default) vs pgbench, same query, " << seconds << " s rounds, median of "
        << Pairs << " pairs\n";
    out << "clients | service look-ups/s  p50 ms  p99 ms | pgbench tps  p50 ms  p99 ms | rate ratio  p99 ratio\n";
    for (const int clients : {1, 16, 64}) {
        std::vector<double> rates, p99s, s50, s99, g50, g99, srate, grate;
        for (int pair = 0; pair < Pairs; ++pair) {
            const Figures s = serviceRound(port, codes, clients, seconds);
            const Figures g = pgbenchRound(db, scripts, clients, seconds, dir);
            rates.push_back(g.rate > 0 ? s.rate / g.rate : 0);
            p99s.push_back(g.p99 > 0 ? s.p99 / g.p99 : 0);
            srate.push_back(s.rate); grate.push_back(g.rate);
            s50.push_back(s.p50); s99.push_back(s.p99); g50.push_back(g.p50); g99.push_back(g.p99);
        }
        out << QString::asprintf("%7d | %18.0f  %6.3f  %6.3f | %11.0f  %6.3f  %6.3f | %10.2f  %9.2f\n", clients,
                                 percentile(srate, 0.5), percentile(s50, 0.5), percentile(s99, 0.5),
                                 percentile(grate, 0.5), percentile(g50, 0.5), percentile(g99, 0.5),
                                 percentile(rates, 0.5), percentile(p99s, 0.5))
            << Qt::flush;
    }

    serviceRound(port, codes, 16, 0, 10000);
    const long long warm = testing::statusKib("VmRSS", service.processId());
    serviceRound(port, codes, 16, 0, 100000);
    const long long after = testing::statusKib("VmRSS", service.processId());
    out << QString::asprintf("service memory: %.1f MiB after 10,000 look-ups, %.1f MiB after 100,000 more\n",
                             warm / 1024.0, after / 1024.0);
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
