// Import speed: generates a long-layout results file and a copy of it in which
// every grade differs, times reading and checking the file alone, then
// imports it into an empty database and imports the copy over it, answering
// Yes for every candidate, so that every row is written again.
//
// Each import round is paired with a round of its floor on a fresh database
// of its own, and the median of the pairs' ratios is printed. The floor is a
// bare loop running the statements the import runs per line, prepared once
// and bound by position on the same connection: the look-up of the campuses
// that hold the candidate for the year (which tells whether the current
// campus's row is there), and the insert or the update (REGISTROS emptied) of
// the same columns, each committed. A third round imports the file through the real main window
// (its tabs, grids and bound boxes, the progress window), paired with the
// importer without widgets.
//
// Then the history (historycost.cpp): the import with it against the same
// import without it, process against process, and its size per line after a
// 100,000-line import (the count given to --peak) and a re-import.
//
// Finally a process of its own imports a file of 100,000 lines (or the count
// given to --peak) through the main window and prints its peak memory and the
// rows its final view shows.
//
//   bench_import [lines] [--pg] [--rounds N] [--peak N] [--history-only]
//                (--pg needs the test PostgreSQL server: VELLACOR_SERVERS_DIR with its pg.env)

#include "median.h"
#include "procstatus.h"
#include "certificatedataset.h"
#include "tfprincipal.h"
#include "connection.h"
#include "historycost.h"
#include "resultsfile.h"
#include "resultsimporter.h"
#include "resultsline.h"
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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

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
    importer.setExistingRows(ResultsImporter::ExistingRows::Overwrite);  // as the desk's Yes to every question
    QElapsedTimer t;
    t.start();
    const auto outcome = importer.importFile(path, "2012");
    const double seconds = t.nsecsElapsed() / 1e9;
    if (outcome != ResultsImporter::Outcome::Completed || importer.rowsSaved() != expectedRows)
        qFatal("import ended badly (%d rows)", importer.rowsSaved());
    return importer.linesRead() / seconds;
}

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

// The import's statements per line, prepared once, bound by position.
double floorRun(Session &s, const QString &path)
{
    const QSqlDatabase db = s.conn.database();
    const Dialect dialect = s.conn.dialect();
    const QString key = "WHERE CODUNIDADE = ? AND NUM_INSCRICAO = ? AND ANO = ?";
    QSqlQuery existing = prepared(db, "select CODUNIDADE from ENEM_CERTIFICADO where NUM_INSCRICAO = ? and ANO = ?");
    QStringList columns, marks, sets;
    for (const QString &column : certificateColumns()) {
        columns << column;
        marks << "?";
        sets << column + " = ?";
    }
    QSqlQuery insert = prepared(db, QStringLiteral("INSERT INTO ENEM_CERTIFICADO (%1, CODUNIDADE) VALUES (%2, ?)")
                                        .arg(columns.join(", "), marks.join(", ")));
    QSqlQuery update = prepared(db, QStringLiteral("UPDATE ENEM_CERTIFICADO SET REGISTROS = NULL, %1 ").arg(sets.join(", ")) + key);
    const auto bindValues = [&](QSqlQuery &q, const QList<ColumnValue> &values) {
        int i = 0;
        for (const ColumnValue &cv : values) {
            QVariant v = cv.value;
            if (cv.column == "DT_NASC" && !v.isNull()) {
                const QDate d = QDate::fromString(v.toString(), "dd/MM/yyyy");
                v = dialect == Dialect::Sqlite ? QVariant(d.toString("yyyy-MM-dd 00:00:00")) : QVariant(QDateTime(d, {}));
            } else if (cv.column.startsWith("ANO_")) {
                v = v.toString().trimmed().toLongLong();
            } else if (v.isNull()) {
                v = cv.column.startsWith("NOTA_") ? QVariant(QMetaType::fromType<double>()) : QVariant(QMetaType::fromType<QString>());
            }
            q.bindValue(i++, v);
        }
        return i;
    };
    const auto bindKey = [](QSqlQuery &q, int i, const QString &number) {
        q.bindValue(i++, qlonglong(1));
        q.bindValue(i++, number);
        q.bindValue(i++, "2012");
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
        existing.bindValue(0, number);
        existing.bindValue(1, "2012");
        run(existing);
        bool overwrite = false;
        while (existing.next())
            overwrite = overwrite || existing.value(0).toLongLong() == 1;
        existing.finish();
        const QList<ColumnValue> values = certificateColumnValues(line, "2012");
        if (overwrite) {
            bindKey(update, bindValues(update, values), number);
            run(update);
            update.finish();
        } else {
            const int i = bindValues(insert, values);
            insert.bindValue(i, qlonglong(1));
            run(insert);
            insert.finish();
        }
    }
    return n / (t.nsecsElapsed() / 1e9);
}

struct Pairs {
    QList<double> measured, reference;
    void add(double m, double r)
    {
        measured << m;
        reference << r;
    }
    QString text(const char *referenceName) const
    {
        QList<double> ratios;
        for (qsizetype i = 0; i < measured.size(); ++i)
            ratios << measured[i] / reference[i];
        return QStringLiteral("%1 lines/s (%2 %3, ratio %4)")
            .arg(testing::median(measured), 0, 'f', 0)
            .arg(QLatin1String(referenceName))
            .arg(testing::median(reference), 0, 'f', 0)
            .arg(testing::median(ratios), 0, 'f', 2);
    }
};

Settings windowSettings(const DatabaseSettings &database)
{
    Settings settings;
    settings.database = database;
    return settings;
}

void benchEngine(const char *label, const std::function<DatabaseSettings()> &fresh, const QString &path,
                 const QString &changed, int lines, int rounds)
{
    // Each import round and its reference take turns on fresh databases, so
    // a busy machine (or the disk's first flushes) weighs on both sides of a pair.
    Pairs newRows, reimport, window;
    for (int round = 0; round < rounds; ++round) {
        double import1 = 0, import2 = 0;
        {
            Session s(fresh());
            s.activate();
            import1 = importRun(s, path, lines);
            import2 = importRun(s, changed, lines);
        }
        {
            Session s(fresh());
            newRows.add(import1, floorRun(s, path));
            reimport.add(import2, floorRun(s, changed));
        }
        double throughWindow = 0;
        {
            TFPrincipal w(windowSettings(fresh()));
            w.setLoginValues(1, "A");
            w.show();
            throughWindow = windowRun(w, path, lines);
        }
        {
            Session s(fresh());
            s.activate();
            window.add(throughWindow, importRun(s, path, lines));
        }
    }
    QTextStream out(stdout);
    out << label << " (median of " << rounds << " pairs)\n"
        << "  new rows:            " << newRows.text("floor") << "\n"
        << "  re-import, all Yes:  " << reimport.text("floor") << "\n"
        << "  through the window:  " << window.text("without widgets") << "\n";
    out.flush();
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

    int lines = 10000;
    if (args.size() > 1 && args[1].toInt() > 0)
        lines = args[1].toInt();
    const bool withPostgres = args.contains("--pg");
    const int rounds = intAfter(args, "--rounds", 5);
    const int peakLines = intAfter(args, "--peak", 100000);

    QTemporaryDir dir;
    const QString path = dir.filePath("results.txt");
    const QString changed = dir.filePath("changed.txt");
    writeResultsFile(path, lines);
    writeResultsFile(changed, lines, 7);

    int accepted = 0;
    const double parsed = parseOnly(path, &accepted);
    QTextStream out(stdout);
    out << QStringLiteral("file: %1 lines, %2 KiB; read, split and checked: %3 lines/s (%4 accepted)\n")
               .arg(lines + 1).arg(QFileInfo(path).size() / 1024).arg(parsed, 0, 'f', 0).arg(accepted);
    out.flush();

    const bool historyOnly = args.contains("--history-only");
    if (!historyOnly) {
        benchEngine("sqlite", [&] { return testing::freshDatabase(Dialect::Sqlite, dir, true); }, path, changed,
                    lines, rounds);
        if (withPostgres)
            benchEngine("postgresql", [&] { return testing::freshDatabase(Dialect::PostgreSql, dir, true); },
                        path, changed, lines, rounds);
    }

    // The history: its cost at `lines`, its size at `peakLines`.
    const QString large = dir.filePath("large.txt"), largeChanged = dir.filePath("large-changed.txt");
    writeResultsFile(large, peakLines);
    writeResultsFile(largeChanged, peakLines, 7);
    for (const QString &engine : withPostgres ? QStringList{"sqlite", "postgresql"} : QStringList{"sqlite"}) {
        out << engine << " with the history\n";
        out.flush();
        bench::benchHistory(engine, dir, path, lines, rounds);
        bench::benchHistorySize(engine, dir, large, largeChanged, peakLines);
    }

    if (historyOnly)
        return 0;
    QProcess peak;
    peak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peak.start(QCoreApplication::applicationFilePath(), {"--peak-run", QString::number(peakLines)});
    peak.waitForFinished(-1);
    out << peak.readAllStandardOutput();
    return 0;
}
