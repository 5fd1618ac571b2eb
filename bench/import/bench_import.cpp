// Import speed: generates a long-layout results file, times reading and
// checking it alone, then imports it into an empty database and again
// answering Yes for every candidate. The floor beside each figure is a bare
// loop running the same statements per line (existence check, reopen, insert
// or update, each committed) as prepared statements on the same connection.
//
//   bench_import [lines] [--pg]     (--pg needs the test PostgreSQL server:
//                                    VELLACOR_SERVERS_DIR with its pg.env)

#include "certificatedataset.h"
#include "connection.h"
#include "prompter.h"
#include "resultsfile.h"
#include "resultsimporter.h"
#include "resultsline.h"
#include "testdb.h"
#include "testdesk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <sys/resource.h>

using namespace vellacor;

namespace {

class YesPrompter : public Prompter {
public:
    void notice(const QString &) override {}
    void titledInformation(const QString &, const QString &) override {}
    void information(const QString &) override {}
    void error(const QString &text) override { qWarning("error box: %s", qPrintable(text)); }
    bool confirm(const QString &) override { return true; }
    QString openFile(const QString &, const QStringList &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QStringList &, const QString &) override { return {}; }
    void preview(const PreviewRequest &) override {}
};

void writeResultsFile(const QString &path, int lines)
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
                   .arg(400 + i % 500).arg(300 + i % 600).arg(500 + i % 400)
                   .toLatin1();
        if (out.size() > (1 << 20)) {
            f.write(out);
            out.clear();
        }
    }
    f.write(out);
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double parseOnly(const QString &path, int *accepted)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    ResultsFileReader reader(f);
    QElapsedTimer t;
    t.start();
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

// The main window's datasets over a fresh database, as the import uses them.
using Session = testing::TestDesk;

double importRun(Session &s, const QString &path, int expectedRows)
{
    ResultsImporter importer(*s.certificates);
    QElapsedTimer t;
    t.start();
    const auto outcome = importer.importFile(path, "2012");
    const double seconds = t.nsecsElapsed() / 1e9;
    if (outcome != ResultsImporter::Outcome::Completed || importer.rowsSaved() != expectedRows)
        qFatal("import ended badly (%d rows)", importer.rowsSaved());
    return importer.linesRead() / seconds;
}

QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        qFatal("prepare: %s", qPrintable(q.lastError().text()));
    return q;
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("exec: %s", qPrintable(q.lastError().text()));
}

// The same per-line statements, prepared once, bound positionally.
double floorRun(Session &s, const QString &path)
{
    const QSqlDatabase db = s.conn.database();
    const Dialect dialect = s.conn.dialect();
    QSqlQuery exists = prepared(db, "select NUM_INSCRICAO from ENEM_CERTIFICADO where NUM_INSCRICAO = ? and ANO = ?");
    QSqlQuery reopen = prepared(db, "SELECT * FROM ENEM_CERTIFICADO WHERE CODUNIDADE = ? AND NUM_INSCRICAO = ? AND ANO = ?");
    QStringList columns, marks, sets;
    const QList<ColumnValue> sample = certificateColumnValues(splitResultsLine(u"", ResultsLayout::Long), "2012");
    for (const ColumnValue &cv : sample) {
        columns << cv.column;
        marks << "?";
        sets << cv.column + " = ?";
    }
    QSqlQuery insert = prepared(db, QStringLiteral("INSERT INTO ENEM_CERTIFICADO (%1, CODUNIDADE) VALUES (%2, ?)")
                                        .arg(columns.join(", "), marks.join(", ")));
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE ENEM_CERTIFICADO SET REGISTROS = NULL, %1 "
                                                   "WHERE CODUNIDADE = ? AND NUM_INSCRICAO = ? AND ANO = ?")
                                        .arg(sets.join(", ")));
    const auto bindValues = [&](QSqlQuery &q, const QList<ColumnValue> &values) {
        int i = 0;
        for (const ColumnValue &cv : values) {
            QVariant v = cv.value;
            if (cv.column == "DT_NASC" && !v.isNull()) {
                const QDate d = QDate::fromString(v.toString(), "dd/MM/yyyy");
                v = dialect == Dialect::Sqlite ? QVariant(d.toString("yyyy-MM-dd 00:00:00")) : QVariant(QDateTime(d, {}));
            } else if (cv.column.startsWith("ANO_")) {
                v = v.toString().trimmed().toInt();
            }
            q.bindValue(i++, v);
        }
        return i;
    };

    QFile f(path);
    f.open(QIODevice::ReadOnly);
    ResultsFileReader reader(f);
    QElapsedTimer t;
    t.start();
    int n = 0;
    reader.readLine();  // the header
    ++n;
    while (!reader.atEnd()) {
        const ResultsLine line = splitResultsLine(reader.readLine(), ResultsLayout::Long);
        ++n;
        if (!isAcceptable(line, ResultsImporter::registrationWidth()))
            continue;
        const QString number = *line.registrationNumber();
        exists.bindValue(0, number);
        exists.bindValue(1, "2012");
        run(exists);
        const bool found = exists.next();
        exists.finish();
        reopen.bindValue(0, 1.0);
        reopen.bindValue(1, number);
        reopen.bindValue(2, "2012");
        run(reopen);
        while (reopen.next()) {
        }
        reopen.finish();
        const QList<ColumnValue> values = certificateColumnValues(line, "2012");
        if (found) {
            int i = bindValues(update, values);
            update.bindValue(i++, 1);
            update.bindValue(i++, number);
            update.bindValue(i++, "2012");
            run(update);
        } else {
            const int i = bindValues(insert, values);
            insert.bindValue(i, 1);
            run(insert);
        }
    }
    return n / (t.nsecsElapsed() / 1e9);
}

void benchEngine(const char *label, const std::function<DatabaseSettings()> &fresh, const QString &path, int lines)
{
    // Import and floor take turns on fresh databases, three rounds each, and the
    // best round of each counts: a busy machine (or the disk's first flushes)
    // then weighs on neither side alone.
    double import1 = 0, import2 = 0, floor1 = 0, floor2 = 0;
    for (int round = 0; round < 3; ++round) {
        {
            Session s(fresh());
            import1 = std::max(import1, importRun(s, path, lines));
            import2 = std::max(import2, importRun(s, path, lines));
        }
        {
            Session s(fresh());
            floor1 = std::max(floor1, floorRun(s, path));
            floor2 = std::max(floor2, floorRun(s, path));
        }
    }
    QTextStream out(stdout);
    out << Qt::left << qSetFieldWidth(12) << label << qSetFieldWidth(0)
        << QStringLiteral("new rows: %1 lines/s (floor %2, ratio %3)   re-import Yes: %4 lines/s (floor %5, ratio %6)\n")
               .arg(import1, 0, 'f', 0).arg(floor1, 0, 'f', 0).arg(import1 / floor1, 0, 'f', 2)
               .arg(import2, 0, 'f', 0).arg(floor2, 0, 'f', 0).arg(import2 / floor2, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 10000;
    for (const QString &a : args.mid(1))
        if (a.toInt() > 0)
            lines = a.toInt();
    const bool withPostgres = args.contains("--pg");

    QTemporaryDir dir;
    const QString path = dir.filePath("results.txt");
    writeResultsFile(path, lines);

    int accepted = 0;
    const double parsed = parseOnly(path, &accepted);
    QTextStream out(stdout);
    out << QStringLiteral("file: %1 lines, %2 KiB; read, split and checked: %3 lines/s (%4 accepted)\n")
               .arg(lines + 1).arg(QFileInfo(path).size() / 1024).arg(parsed, 0, 'f', 0).arg(accepted);
    out.flush();

    Prompter::install(new YesPrompter);
    benchEngine("sqlite", [&] { return testing::freshDatabase(DatabaseDriver::Sqlite, dir, true); }, path, lines);
    if (withPostgres)
        benchEngine("postgresql", [&] { return testing::freshDatabase(DatabaseDriver::PostgreSql, dir, true); },
                    path, lines);
    out << QStringLiteral("peak memory: %1 MiB\n").arg(peakRssKb() / 1024.0, 0, 'f', 1);
    return 0;
}
