#pragma once
// The import of one results file into certificate rows of the current campus.
// Each valid line creates the candidate's row for the import year or, after
// the user confirms, overwrites the row that exists; rejected lines and a
// failed save go to the error list. At the end the certificate dataset shows
// exactly the rows saved in the run. A dry run goes through the same reading,
// checks and values, stops where the run would stop, and writes nothing.
// Nothing here shows a box: a run returns what it came to, and the
// re-import question goes to the ReimportQuestion its caller gives.

#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "dataset.h"
#include "resultsfile.h"

class QIODevice;

namespace vellacor {

class CertificateDataset;
class ReimportQuestion;
class ResultsFileReader;
struct ResultsLine;
enum class LineCheck;

class ResultsImporter : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Completed,     // the whole file was read; the final view is open
        Cancelled,     // stopped between two lines; the final view is open
        SaveFailed,    // a line could not be saved; the run stopped there; the final view is open
        Stopped,       // a candidate already imported, with ExistingRows::Stop; the final view is open
        Aborted,       // a database error outside a save (error() says which)
        FileNotOpened  // error() says why; nothing written
    };
    Q_ENUM(Outcome)

    // What the run does with a candidate already imported for the year (in any campus).
    enum class ExistingRows {
        Ask,        // the re-import question (Yes, No, Yes or No to all, cancel); without one, kept
        Overwrite,  // written again without asking
        Keep,       // kept as stored
        Stop,       // the run stops before that line
    };
    Q_ENUM(ExistingRows)

    // The buttons of the re-import question, in the order of ReimportAnswer.
    enum class ReimportAnswer { Yes, No, YesToAll, NoToAll, CancelImport };
    static QStringList reimportButtons();

    explicit ResultsImporter(CertificateDataset &certificates, QObject *parent = nullptr);

    void setExistingRows(ExistingRows policy) { m_existingRows = policy; }
    // Who answers the re-import question (not owned; none: the candidate is kept).
    void setQuestion(ReimportQuestion *question) { m_question = question; }
    // A dry run asks nothing and writes nothing: each line is read, checked and
    // given its column values as in a real run, then counted as new, existing
    // or rejected. It stops where the real run would: at a value the save
    // would refuse (SaveFailed), or at an existing candidate with
    // ExistingRows::Stop.
    void setDryRun(bool dryRun) { m_dryRun = dryRun; }
    bool isDryRun() const { return m_dryRun; }

    // The year box must hold more than blanks.
    static bool isYearGiven(const QString &yearBox);
    // The open-file dialog's filters, the first one selected, and its default extension.
    static QStringList fileFilters();
    static QString defaultSuffix() { return QStringLiteral("txt"); }
    static QString missingYearMessage() { return QStringLiteral("Informe o ano!"); }
    // The width of the column that stores the registration number; a longer one is rejected.
    static qsizetype registrationWidth();

    // Opens the file and imports every line; the file is closed however the run ends.
    Outcome importFile(const QString &path, const QString &year);
    Outcome importLines(QIODevice &device, const QString &year);

    // At most this many rejected lines are listed, each cut to readableLength
    // characters; the list then ends with the number of the lines left out.
    static constexpr int maxListedLines = 1000;
    static constexpr qsizetype readableLength = 300;
    // A rejected line as the list shows it: cut to a readable length, and a
    // line longer than the reader keeps named as too long.
    static QString readableLine(const QString &text, qint64 lineBytes = 0);
    static QString tooLongReason();
    static QString unlistedLinesText(int count);

    // The code page the last file was read in.
    ResultsEncoding encoding() const { return m_encoding; }

    // Asks the run to stop before its next line; it then ends as at the end of the file.
    void requestCancel() { m_cancelRequested = true; }

    // The counts of the last run; a dry run counts what it would have saved.
    int linesRead() const { return m_linesRead; }
    int rowsSaved() const { return m_rowsSaved; }
    int rowsAdded() const { return m_rowsAdded; }              // new rows
    int rowsOverwritten() const { return m_rowsOverwritten; }  // rows written again
    int rowsKept() const { return m_rowsKept; }                // existing rows left as they were
    int linesRejected() const { return m_linesRejected; }
    // The line (from 1, the header included) at which the run stopped or failed; 0 when it did not.
    int stoppedAtLine() const { return m_stoppedAtLine; }
    // What ended the last run, when an error did: the save-failure text
    // (SaveFailed), the database's message (Aborted) or the system's reason
    // the file could not be opened (FileNotOpened); empty otherwise.
    QString error() const { return m_error; }

    // The counts of the last run, one a line: lines read, saved new,
    // overwritten, kept and rejected; a dry run's: new, existing and rejected.
    QString summary() const;

    // Why a line was rejected, for the lists of the command line and the dry run.
    static QString rejectionReason(LineCheck check);
    const QStringList &savedNumbers() const { return m_saved; }

signals:
    // A line for the error list: a rejected line as read (cut to a readable
    // length), the save-failure text, and at the end the number of rejected
    // lines left out of the list.
    void errorLine(const QString &text);
    // Before the first line: the code page the file is read in ("UTF-8" or "Windows-1252").
    void encodingFound(const QString &encodingName);
    // Every rejected line, listed or not, with its number in the file (from 1,
    // the header included), the reason and its text cut to a readable length.
    void lineRejected(int lineNumber, const QString &reason, const QString &text);
    // After each line.
    void progressed(int linesRead, int rowsSaved);
    // Just before the re-import question is asked about the line just read.
    void aboutToAsk(int linesRead, int rowsSaved);

private:
    enum class Saved { Yes, Skipped, Stopped, Failed };

    Outcome readLines(ResultsFileReader &reader, const QString &year);
    void listLine(const QString &text);
    QSqlQuery prepared(const QString &sql) const;
    void prepareStatements();
    void bind(QSqlQuery &q, int &position, const QVariant &stored, FieldType type) const;
    void bindKey(QSqlQuery &q, int &position, const QVariant &number, const QVariant &year);
    // The candidate's rows for the year: whether any campus has one, and
    // whether the current campus does.
    struct CandidateRows {
        bool any = false;
        bool thisCampus = false;
    };
    CandidateRows candidateRows(const QVariant &number, const QVariant &year);
    void writeRow(const QVariantList &stored, bool overwrite);
    Saved saveLine(const ResultsLine &line, const QString &year);
    bool overwrites(const ResultsLine &line, const QString &number);
    // Counts the line and lists it.
    void reject(const QString &reason, const QString &text);
    void showFinalView(const QString &year);

    CertificateDataset &m_certificates;
    // The statements of a run, prepared before its first line, bound by position.
    QSqlQuery m_existing;
    QSqlQuery m_insert;
    QSqlQuery m_update;
    QList<Field> m_columns;  // the columns a line writes, in the order of certificateColumns
    static constexpr qsizetype numberColumn = 0;  // NUM_INSCRICAO comes first
    qsizetype m_yearColumn = 0;                   // ANO
    Field m_campusField;
    QVariant m_campusCode;
    QStringList m_saved;
    QSet<QString> m_savedSet;
    int m_linesRead = 0;
    int m_rowsSaved = 0;
    int m_rowsAdded = 0;
    int m_rowsOverwritten = 0;
    int m_rowsKept = 0;
    int m_linesRejected = 0;
    int m_linesListed = 0;
    int m_linesUnlisted = 0;
    ResultsEncoding m_encoding = ResultsEncoding::Windows1252;
    int m_stoppedAtLine = 0;
    QString m_error;
    ExistingRows m_existingRows = ExistingRows::Ask;
    ReimportQuestion *m_question = nullptr;
    ExistingRows m_runPolicy = ExistingRows::Ask;  // changed by an answer for all, for this run
    bool m_dryRun = false;
    bool m_cancelRequested = false;
};

// Asked before a candidate already imported for the year is written again
// (ExistingRows::Ask): the tab answers with its question box.
class ReimportQuestion {
public:
    virtual ~ReimportQuestion();
    // The line's name as read and its registration number; closing the box answers No.
    virtual ResultsImporter::ReimportAnswer ask(const QString &name, const QString &registrationNumber) = 0;
};

} // namespace vellacor
