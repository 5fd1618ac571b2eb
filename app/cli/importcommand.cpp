// vellacor-cli import: a results file into certificate rows of one campus,
// through the importer of the "Importar" tab.

#include "certificatedataset.h"
#include "commands.h"
#include "dataset.h"
#include "desk.h"
#include "options.h"
#include "resultsimporter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace vellacor::cli {

namespace {

using Existing = ResultsImporter::ExistingRows;

// Lines per second while the import runs: a redrawn bar on a terminal, a
// plain line every few seconds otherwise (a log file stays readable).
class ImportProgressReport {
public:
    // The terminal test looks at the process's stderr, not at `err`, so the choice between bar and
    // plain lines holds only while `err` writes to stderr. Both arguments are kept by reference
    // and must outlive the report.
    ImportProgressReport(QTextStream &err, const QFile &file)
        : m_err(err), m_file(file), m_terminal(isatty(fileno(stderr)) != 0)
    {
        m_clock.start();
    }

    void show(int linesRead)
    {
        // Calls come far more often than output is wanted, so a call too soon after the last one
        // drawn does nothing. m_shownAt starts at 0, so the first output waits for the full
        // interval too: an import shorter than 100 ms on a terminal, or 5 s in a log, shows no
        // progress.
        const qint64 elapsed = m_clock.elapsed();
        if (elapsed - m_shownAt < (m_terminal ? 100 : 5000))
            return;
        m_shownAt = elapsed;
        const int rate = elapsed > 0 ? int(linesRead * 1000 / elapsed) : 0;
        const qint64 size = m_file.size();
        // Progress is measured by the byte position in the file, because the number of lines is
        // not known beforehand. An empty file counts as 100, which also avoids dividing by zero.
        const int percent = size > 0 ? int(m_file.pos() * 100 / size) : 100;
        if (m_terminal) {
            // The bar has 20 cells of 5% each: at 47% it holds 9 marks and 11 spaces. The carriage
            // return goes back over the previous bar, and the field width is set back to 0 so that
            // the padding of the percentage does not spread to the later texts.
            const int filled = percent / 5;
            m_err << '\r' << '[' << QString(filled, u'#') << QString(20 - filled, u' ') << "] "
                  << qSetFieldWidth(3) << percent << qSetFieldWidth(0) << "%  " << linesRead << " linhas  " << rate
                  << " linhas/s" << Qt::flush;
            m_drawn = true;
        } else {
            m_err << linesRead << " linhas lidas (" << percent << "%), " << rate << " linhas/s" << Qt::endl;
        }
    }

    void finish()
    {
        // The bar leaves the cursor on its own line, so a line break is due before any other
        // message. In a log, or when no bar was drawn, nothing is open and nothing is written.
        if (m_drawn)
            m_err << Qt::endl;
    }

private:
    QTextStream &m_err;
    const QFile &m_file;
    bool m_terminal;
    bool m_drawn = false;
    QElapsedTimer m_clock;
    qint64 m_shownAt = 0;
};

// The same file, whatever the path names it by.
bool sameFile(const QFileInfo &a, const QFileInfo &b)
{
    // canonicalFilePath() resolves links and relative parts, but gives an empty string for a file
    // that does not exist. Without the two exists() tests, two missing files would compare as the
    // same one.
    return a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath();
}

// The list of rejected lines is written like an output: into a temporary
// file beside it, which takes its name at the end and only when a line was
// rejected; never over the results file or the database.
void checkRejectedTarget(const QString &target, const QString &results, const DatabaseSettings &database)
{
    const QFileInfo info(target);
    QStringList inputs{results};
    // Only for SQLite is the database name a path. The empty suffix stands for the database file
    // itself, the others for the journals SQLite keeps beside it.
    if (database.driver == Dialect::Sqlite)
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            inputs << database.name + QLatin1String(suffix);
    for (const QString &input : inputs)
        if (sameFile(info, QFileInfo(input)))
            throw UsageError{QStringLiteral("--rejected %1 é um arquivo que a importação lê; escolha outro.").arg(target)};
    // A target that does not exist yet passes here; if its folder cannot take it, opening the
    // QSaveFile reports that later.
    if (info.isDir() || (info.exists() && !info.isWritable()))
        throw UsageError{QStringLiteral("Não é possível gravar %1.").arg(target)};
}

// The first Ctrl-C stops the run between two lines, as at the end of the
// file (the summary told, the list of rejected lines written); a second one
// ends the program at once.
volatile std::sig_atomic_t interrupted = 0;

// A signal handler may do very little, so it only sets the flag, which the progress callback of
// importCommand reads. Putting SIG_DFL back here is what makes the second Ctrl-C end the program.
void onInterrupt(int)
{
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

// Holds the handler for a scope and gives back the previous one on every way out, exceptions
// included. Copying is forbidden because a copy would restore the handler a second time.
class InterruptStopsTheRun {
public:
    InterruptStopsTheRun() { m_before = std::signal(SIGINT, &onInterrupt); }
    ~InterruptStopsTheRun() { std::signal(SIGINT, m_before); }
    InterruptStopsTheRun(const InterruptStopsTheRun &) = delete;
    InterruptStopsTheRun &operator=(const InterruptStopsTheRun &) = delete;

private:
    void (*m_before)(int) = SIG_DFL;
};

} // namespace

// Bad arguments leave as UsageError before any file or database is opened, except an unknown
// campus, which only openDesk can tell. Later failures are written to `err` and returned as
// Stopped.
int importCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    addCommonOptions(parser, QStringLiteral("import"),
                     QStringLiteral("Importa um arquivo de resultados do ENEM para os certificados de um campus, com a "
                                    "leitura, as verificações e os valores da aba \"Importar\".\n"
                                    "Ao fim, um resumo (linhas lidas, gravadas novas, sobrescritas, mantidas, "
                                    "rejeitadas); as linhas rejeitadas, com número e motivo, vão para a saída de "
                                    "erros ou para --rejected."));
    parser.addPositionalArgument(QStringLiteral("ARQUIVO"), QStringLiteral("o arquivo de resultados"));
    parser.addOption({QStringLiteral("year"), QStringLiteral("ano dos certificados (obrigatório)"), QStringLiteral("ANO")});
    parser.addOption({QStringLiteral("campus"), QStringLiteral("CODUNIDADE do campus (obrigatório)"),
                      QStringLiteral("CODUNIDADE")});
    parser.addOption({QStringLiteral("overwrite"),
                      QStringLiteral("interessado já importado para o ano: yes (sobrescreve), no (mantém; padrão), "
                                     "stop (para a importação nessa linha)"),
                      QStringLiteral("yes|no|stop")});
    parser.addOption({{QStringLiteral("dry-run"), QStringLiteral("simular")},
                      QStringLiteral("simula: verifica e classifica cada linha (nova, existente, rejeitada) sem gravar")});
    parser.addOption({QStringLiteral("rejected"), QStringLiteral("grava as linhas rejeitadas neste arquivo"),
                      QStringLiteral("ARQUIVO")});
    if (!parse(parser, arguments, out))
        return Success;

    const QStringList files = parser.positionalArguments();
    // parse() has already dropped the command's name, so the one positional argument left must be
    // the results file.
    if (files.size() != 1)
        throw UsageError{QStringLiteral("Informe um arquivo de resultados.")};
    const QString year = yearBoxOf(parser);
    if (!ResultsImporter::isYearGiven(year))
        throw UsageError{QStringLiteral("Informe o ano (--year).")};
    const int campus = campusOf(parser, true);
    // The order must match the names given to choiceOf, whose index picks the policy: "stop" is
    // index 2, Existing::Stop. The fallback 1 makes Existing::Keep the default.
    const Existing policies[] = {Existing::Overwrite, Existing::Keep, Existing::Stop};
    const Existing existing = policies[choiceOf(
        parser, QStringLiteral("overwrite"), {QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("stop")}, 1)];

    const Settings settings = settingsOf(parser);
    const QString rejectedTarget = parser.value(QStringLiteral("rejected"));
    if (!rejectedTarget.isEmpty())
        checkRejectedTarget(rejectedTarget, files.first(), settings.database);

    // Opened before the desk, so a wrong path is reported without connecting to the database.
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "Não foi possível abrir " << file.fileName() << ": " << file.errorString() << Qt::endl;
        return Stopped;
    }
    const std::unique_ptr<Desk> desk = openDesk(settings.database, campus);

    // With no target this object is never opened, and `rejected` keeps pointing to the error
    // stream. Otherwise the lines go into a temporary file, and the target keeps its old content
    // until commit().
    QSaveFile rejectedFile(rejectedTarget);
    QTextStream rejectedStream;
    QTextStream *rejected = &err;
    if (!rejectedTarget.isEmpty()) {
        if (!rejectedFile.open(QIODevice::WriteOnly | QIODevice::Text)) {
            err << "Não foi possível gravar " << rejectedTarget << ": " << rejectedFile.errorString() << Qt::endl;
            return Stopped;
        }
        rejectedStream.setDevice(&rejectedFile);
        rejected = &rejectedStream;
    }

    ResultsImporter importer(*desk->certificates());
    importer.setExistingRows(existing);
    importer.setDryRun(parser.isSet(QStringLiteral("dry-run")));
    importer.setFinalView(false);  // no grid to show it in
    ImportProgressReport progress(err, file);
    // The callbacks capture local variables by reference. That works because importLines runs
    // within this function, while all of them are still alive.
    QObject::connect(&importer, &ResultsImporter::encodingFound, &importer,
                     [&](const QString &name) { err << "Arquivo lido como " << name << '.' << Qt::endl; });
    QObject::connect(&importer, &ResultsImporter::lineRejected, &importer,
                     [&](int lineNumber, const QString &reason, const QString &text) {
                         *rejected << ResultsImporter::rejectedLineText(lineNumber, reason, text) << '\n';
                         // On the error stream each rejected line shows at once; those for the
                         // file may wait in the buffer until the run ends.
                         if (rejected == &err)
                             err.flush();
                     });
    // The signal handler cannot call the importer itself, so the flag is read here. A Ctrl-C
    // therefore takes effect at the next progress signal.
    QObject::connect(&importer, &ResultsImporter::progressed, &importer, [&](int linesRead, int) {
        if (interrupted)
            importer.requestCancel();
        progress.show(linesRead);
    });

    // Must exist before importLines starts, or the first Ctrl-C would end the program without a
    // summary or a list of rejected lines.
    const InterruptStopsTheRun interrupts;
    const ResultsImporter::Outcome outcome = importer.importLines(file, year);
    progress.finish();

    if (!rejectedTarget.isEmpty()) {
        // The text stream has its own buffer; without this flush, commit() could put a file in
        // place that lacks the last lines.
        rejectedStream.flush();
        if (importer.linesRejected() == 0) {
            rejectedFile.cancelWriting();  // nothing to list: the file is left as it was
        } else if (!rejectedFile.commit()) {
            err << "Não foi possível gravar " << rejectedTarget << ": " << rejectedFile.errorString() << Qt::endl;
            return Stopped;
        }
    }

    using Outcome = ResultsImporter::Outcome;
    if (outcome == Outcome::FileNotOpened || (outcome == Outcome::FileRefused && importer.stoppedAtLine() == 0)) {
        err << asLines(importer.error()) << Qt::endl;
        return Stopped;
    }
    out << importer.summary() << Qt::flush;
    // Each outcome is named and there is no default, so a compiler can warn when a new one is
    // added. The four that break share the error message below.
    switch (outcome) {
    case Outcome::Completed:
        // A run that reached the end still tells a script, through its exit code, that some lines
        // were left out.
        return importer.linesRejected() > 0 ? SomeRejected : Success;
    case Outcome::Cancelled:
        err << "Interrompida depois da linha " << importer.linesRead() << '.' << Qt::endl;
        return Stopped;
    case Outcome::Stopped:
        err << "Parada na linha " << importer.stoppedAtLine()
            << ": o interessado já foi importado para o ano (--overwrite stop)." << Qt::endl;
        return Stopped;
    case Outcome::SaveFailed:
    case Outcome::Aborted:
    case Outcome::FileRefused:
    case Outcome::FileNotOpened:
        break;
    }
    if (importer.stoppedAtLine() > 0)
        err << "Parada na linha " << importer.stoppedAtLine() << ": ";
    err << asLines(importer.error()) << Qt::endl;
    return Stopped;
}

} // namespace vellacor::cli
