// Reading the search of "Relatórios" row by row: the data layer's cursor
// against the engines' own command-line clients, whole process against
// whole process, with the dataset's read beside them for comparison.
//
//   cursor     this program reading the search through Cursor and writing
//              every value's display text (UTF-8, ';' between values) to
//              /dev/null
//   dataset    the same through Dataset::open and displayText, the read the
//              exports make today (every row held before the first is written)
//   reference  `sqlite3 -csv` of the same statement; with --pg also the
//              cursor on PostgreSQL against `psql` copying the statement out
//              as CSV
//
// Every run is a process of its own, timed and measured by /usr/bin/time
// (elapsed seconds, peak resident memory); the runs of a round take turns
// in an order that rotates from round to round, and the medians count.
//
//   bench_cursor [rows] [rounds] [--pg]  (defaults: 100000 rows, 5 rounds;
//                                         --pg needs the test PostgreSQL
//                                         server: VELLACOR_SERVERS_DIR)

#include "connection.h"
#include "cursor.h"
#include "dataset.h"
#include "median.h"
#include "searchstatement.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <string>

using namespace vellacor;

namespace {

// `rows` candidates over two campuses, every column of the search filled
// as the import and the student tab fill it, in one statement.
void fill(const DatabaseSettings &settings, int rows)
{
    Connection c(settings, QStringLiteral("fill"));
    testing::exec(c.name(), QStringLiteral("DELETE FROM ENEM_CERTIFICADO"));
    testing::exec(c.name(), QStringLiteral(
        "INSERT INTO ENEM_CERTIFICADO (ANO, NUM_INSCRICAO, NOME_INTERESSADO, CPF, CODUNIDADE, NR_LIVRO, NR_FOLHA, "
        "NR_PASTA, DATA_REG, ANO_1, NOTA_1, ANO_2, NOTA_2, ANO_3, NOTA_3, ANO_4, NOTA_4, ANO_5, NOTA_5, DOCUMENTO, "
        "ORGAOEMISSOR, CIDADENASC, ESTADONASC, DT_NASC, ENDERECO, END_NUMERO, END_COMPLEMENTO, END_BAIRRO, "
        "END_CIDADE, END_CIDADE_UF, END_CEP, NOME_MAE, NOME_PAI, SEXO) "
        "WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
        "SELECT CAST(2010 + I % 4 AS VARCHAR(4)), CAST(100000000000 + I AS VARCHAR(20)), "
        "'CANDIDATO NÚMERO ' || CAST(CAST(I AS BIGINT) * 7919 % 1000003 AS VARCHAR(10)) || ' DA SILVA', "
        "CAST(10000000000 + CAST(I AS BIGINT) * 104729 % 89999999999 AS VARCHAR(14)), 1 + I % 2, "
        "CASE WHEN I % 3 = 0 THEN NULL ELSE CAST(1 + I / 200 AS VARCHAR(7)) END, "
        "CASE WHEN I % 3 = 0 THEN NULL ELSE CAST(1 + I % 200 AS VARCHAR(7)) END, "
        "CASE WHEN I % 3 = 0 THEN NULL ELSE CAST(1 + I / 1000 AS VARCHAR(7)) END, "
        "CASE WHEN I % 3 = 0 THEN NULL ELSE %2 END, "
        "2012, 400.5 + I % 500, 2012, 300.25 + I % 600, 2012, 600.0, 2012, NULL, 2012, 500.0 + I % 400, "
        "'RG' || CAST(I AS VARCHAR(12)), 'SSP', 'ZELVARIA', 'ZV', '1995-07-14 00:00:00', 'RUA DAS ACÁCIAS', "
        "CAST(I % 1000 AS VARCHAR(10)), CASE WHEN I % 5 = 0 THEN 'APTO ' || CAST(I % 50 AS VARCHAR(3)) END, "
        "'CENTRO', 'ZELVARIA', 'ZV', CAST(70000000 + I % 1000000 AS VARCHAR(8)), "
        "'MÃE DO CANDIDATO ' || CAST(I AS VARCHAR(12)), "
        "CASE WHEN I % 4 = 0 THEN NULL ELSE 'PAI DO CANDIDATO ' || CAST(I AS VARCHAR(12)) END, "
        "CASE WHEN I % 2 = 0 THEN 'FEMININO ' ELSE 'MASCULINO' END FROM N")
                                         .arg(rows - 1)
                                         .arg(c.dialect() == Dialect::PostgreSql ? "TIMESTAMP '2013-03-01 00:00:00'"
                                                                                 : "'2013-03-01 00:00:00'"));
    if (c.dialect() == Dialect::PostgreSql)
        testing::exec(c.name(), QStringLiteral("ANALYZE ENEM_CERTIFICADO"));
}

DatabaseSettings settingsFor(const QString &database)
{
    return database == QLatin1String("postgresql") ? testing::postgresSettings() : testing::sqliteSettings(database);
}

// Writes the rows' texts in large pieces.
class Output {
public:
    Output() { m_buffer.reserve(1 << 17); }
    ~Output() { flush(); }
    void add(QByteArrayView text, char after)
    {
        m_buffer.append(text.data(), size_t(text.size()));
        m_buffer += after;
        if (m_buffer.size() > (1 << 16))
            flush();
    }
    void flush()
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
    }

private:
    std::string m_buffer;
};

int read(const QString &how, const QString &database)
{
    Connection conn(settingsFor(database), QStringLiteral("bench"));
    Dataset search(conn.name());
    search::prepareSearch(search, search::SearchChoice{});
    Output out;
    if (how == QLatin1String("cursor")) {
        Cursor rows(search);
        const int columns = rows.fieldCount();
        while (rows.next())
            for (int i = 0; i < columns; ++i)
                out.add(rows.utf8(i), i + 1 < columns ? ';' : '\n');
    } else {
        search.open();
        const int columns = search.fieldCount();
        for (int row = 0; row < search.rowCount(); ++row) {
            search.setCurrentRow(row);
            for (int i = 0; i < columns; ++i)
                out.add(search.displayText(i).toUtf8(), i + 1 < columns ? ';' : '\n');
        }
    }
    return 0;
}

struct Figures {
    double seconds = 0;
    double mib = 0;
};

// One whole process under /usr/bin/time, its output thrown away.
Figures timed(const QStringList &command, const QString &figuresFile)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/time"), QStringList{"-f", "%e %M", "-o", figuresFile} + command);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(command.join(u' ')));
    QFile f(figuresFile);
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    return {fields.value(0).toDouble(), fields.value(1).toDouble() / 1024};
}

struct Side {
    QString name;
    QStringList command;
    QList<double> seconds;
    double mib = 0;
};

void compare(QTextStream &out, const QString &engine, QList<Side> sides, int rounds, const QString &figuresFile)
{
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < sides.size(); ++k) {
            Side &side = sides[(round + k) % sides.size()];
            const Figures f = timed(side.command, figuresFile);
            side.seconds << f.seconds;
            side.mib = std::max(side.mib, f.mib);
        }
    const double reference = testing::median(sides.last().seconds);
    for (const Side &side : sides) {
        const double s = testing::median(side.seconds);
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(engine, -11).arg(side.name, -10).arg(s, 9, 'f', 3).arg(s / reference, 7, 'f', 2)
                   .arg(side.mib, 9, 'f', 1);
    }
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--read"))
        return read(args.value(2), args.value(3));

    const int rows = args.value(1).toInt() > 0 ? args.value(1).toInt() : 100000;
    const int rounds = args.value(2).toInt() > 0 ? args.value(2).toInt() : 5;
    QTemporaryDir dir;
    const QString figures = dir.filePath(QStringLiteral("figures"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString sql = search::searchStatement(search::SearchChoice{}, Dialect::Sqlite).sql;

    QTextStream out(stdout);
    out << QStringLiteral("%1 rows x 34 columns, %2 rounds; medians, ratio to the engine's own client, peak memory\n")
               .arg(rows).arg(rounds);
    out << QStringLiteral("%1 %2 %3 %4 %5\n").arg("engine", -11).arg("read", -10).arg("seconds", 9).arg("ratio", 7).arg("MiB", 9);
    out.flush();

    const DatabaseSettings lite = testing::freshDatabase(Dialect::Sqlite, dir, true);
    fill(lite, rows);
    compare(out, QStringLiteral("sqlite"),
            {{QStringLiteral("cursor"), {self, "--read", "cursor", lite.name}, {}, 0},
             {QStringLiteral("dataset"), {self, "--read", "dataset", lite.name}, {}, 0},
             {QStringLiteral("sqlite3"), {"sqlite3", "-csv", lite.name, sql}, {}, 0}},
            rounds, figures);

    if (args.contains(QStringLiteral("--pg"))) {
        const DatabaseSettings pg = testing::freshDatabase(Dialect::PostgreSql, dir, true);
        fill(pg, rows);
        const QString copy = QStringLiteral("\\copy (%1) to stdout with (format csv)").arg(QString(sql).replace(u'\n', u' '));
        compare(out, QStringLiteral("postgresql"),
                {{QStringLiteral("cursor"), {self, "--read", "cursor", "postgresql"}, {}, 0},
                 {QStringLiteral("dataset"), {self, "--read", "dataset", "postgresql"}, {}, 0},
                 {QStringLiteral("psql"),
                  {"psql", "-X", "-q", "-h", pg.host, "-p", QString::number(pg.port), "-U", pg.user, "-d", pg.name, "-c", copy},
                  {},
                  0}},
                rounds, figures);
    }
    return 0;
}
