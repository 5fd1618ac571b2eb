#pragma once
// The import of one results file into certificate rows of the current campus.
// Each valid line creates the candidate's row for the import year or, after
// the user confirms, overwrites the row that exists; rejected lines and a
// failed save go to the error list. At the end the certificate dataset shows
// exactly the rows saved in the run. A dry run goes through the same reading,
// checks and values, stops where the run would stop, and writes nothing.
// Nothing here shows a box: a run returns what it came to, and the
// re-import question goes to the ReimportQuestion its caller gives.
//
// Rows are committed in groups (see setGroupLimits), and the run behaves as
// if each line were committed alone: the counts and the progress tell only
// what is committed, a group is committed before any question is asked and
// before progress is told (so no lock is held while a box is open or the
// window repaints), and when a statement of a group fails the group is
// rolled back and its lines are run again one by one, each committed alone,
// so the run stops at the line that fails with every line before it kept.
// A killed run has stored a prefix of its lines.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "dataset.h"
#include "resultsfile.h"
#include "resultsline.h"

class QIODevice;

namespace vellacor {

class CertificateDataset;
class RowInserts;
class ReimportQuestion;
class ResultsFileReader;

class ResultsImporter : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Completed,     // the whole file was read; the final view is open
        Cancelled,     // stopped between two lines; the final view is open
        SaveFailed,    // a line could not be saved; the run stopped there; the final view is open
        Stopped,       // a candidate already imported, with ExistingRows::Stop; the final view is open
        Aborted,       // a database error outside a save (error() says which); stopped at stoppedAtLine()
        FileNotOpened, // error() says why; nothing written
        FileRefused,   // not a results file in one code page: error() names the line; nothing
                       // written when stoppedAtLine() is 0, else stopped there (a sequential input)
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
    ~ResultsImporter() override;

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
    // Whether the certificate dataset shows the saved rows at the end (the
    // tab's grid); the command line shows none and keeps no list of them.
    void setFinalView(bool shown) { m_finalView = shown; }
    // A group is written and committed once it holds `lines` lines or its
    // first line was read `milliseconds` ago, whichever comes first.
    void setGroupLimits(int lines, int milliseconds);
    static constexpr int defaultGroupLines = 256;
    static constexpr int defaultGroupMilliseconds = 250;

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
    // A rejected line as the lists show it: cut to a readable length.
    static QString readableLine(const QString &text);
    // A rejected line in the error list and the command line's list: its
    // number in the file, the reason and the line as read.
    static QString rejectedLineText(int lineNumber, const QString &reason, const QString &text);
    static QString unlistedLinesText(int count);

    // The code page the last file was read in.
    ResultsEncoding encoding() const { return m_encoding; }

    // Asks the run to stop before its next line; it then ends as at the end of the file.
    void requestCancel() { m_cancelRequested = true; }

    // The counts of the last run, of committed rows only; a dry run counts
    // what it would have saved.
    int linesRead() const { return m_linesRead; }
    int rowsSaved() const { return m_done.saved; }
    int rowsAdded() const { return m_done.added; }              // new rows of this campus
    int rowsOverwritten() const { return m_done.overwritten; }  // rows written again
    int rowsKept() const { return m_done.kept; }                // existing rows left as they were
    int linesRejected() const { return m_linesRejected; }
    // The line (from 1, the header included) at which the run stopped or failed; 0 when it did not.
    int stoppedAtLine() const { return m_stoppedAtLine; }
    // What ended the last run, when an error did: the save-failure text
    // (SaveFailed), the database's message (Aborted), the system's reason
    // the file could not be opened (FileNotOpened) or why the file is no
    // results file (FileRefused); empty otherwise.
    QString error() const { return m_error; }

    // The counts of the last run, one a line: lines read, saved new,
    // overwritten, kept and rejected; a dry run's: new, existing and rejected.
    QString summary() const;
    // What the tab's box says at the end of a run: where it stopped, the
    // summary, and where the rejected lines are listed.
    QString endOfRunText(const QString &rejectedListName) const;

    // Why a line was rejected, for the lists of the command line and the dry run.
    static QString rejectionReason(LineCheck check);
    const QStringList &savedNumbers() const { return m_saved; }

signals:
    // A line for the error list: a rejected line (rejectedLineText, cut to a
    // readable length), the save-failure text, and at the end the number of
    // rejected lines left out of the list.
    void errorLine(const QString &text);
    // Before the first line: the code page the file is read in (encodingName).
    void encodingFound(const QString &encodingName);
    // Every rejected line, listed or not, with its number in the file (from 1,
    // the header included), the reason and its text cut to a readable length.
    void lineRejected(int lineNumber, const QString &reason, const QString &text);
    // Lines read and rows committed: after each group, once its lines are
    // committed, and at the end.
    void progressed(int linesRead, int rowsSaved);
    // Just before the re-import question is asked about the line just read
    // (every row before it committed).
    void aboutToAsk(int linesRead, int rowsSaved);

private:
    struct Counts {
        int added = 0;
        int overwritten = 0;
        int kept = 0;
        int saved = 0;
        Counts &operator+=(const Counts &other);
    };
    // A line to save, as kept until its group is written and for a replay of it.
    struct PendingLine {
        int lineNumber = 0;
        QVariant number;               // as stored
        QVariant year;                 // as stored
        QString name;                  // as read, for the question
        QString registration;          // as read, for the question
        QList<ColumnValue> values;     // what the line writes
        QVariantList stored{};         // the values as stored, once they are known to be storable
        std::optional<bool> answer{};  // the question's answer, once asked about this line
        bool saved = false;            // written
    };
    // A line of a group: to write (or keep), or rejected; told when its group is committed.
    struct GroupEntry {
        PendingLine line;
        Counts counts{};
        bool rejected = false;
        QString reason{};
        QString text{};
    };
    enum class Step {
        Done,        // the lines saved, kept or counted
        Stop,        // an existing candidate under ExistingRows::Stop
        Cancel,      // cancelled from the question
        CheckFailed, // the look-up of the candidate failed
        WriteFailed, // the insert or the update failed, or a value cannot be stored
        GroupLost,   // the group's commit failed (m_error says why)
    };
    // The numbers met in a dry run, compact: most are digits that fit a number.
    class NumberSet {
    public:
        bool contains(const QString &number) const;
        void insert(const QString &number);
        void clear();

    private:
        static std::optional<quint64> packed(const QString &number);
        QSet<quint64> m_packed;
        QSet<QString> m_others;
    };
    // The candidate's rows for the year: whether any campus has one, and
    // whether the current campus does.
    struct CandidateRows {
        bool any = false;
        bool thisCampus = false;
    };

    void resetRun();
    Outcome readLines(ResultsFileReader &reader, const QString &year);
    Outcome outcomeOf(Step step) const;
    Outcome finish(Outcome outcome, const QString &year);
    void listLine(const QString &text);
    QSqlQuery prepared(const QString &sql) const;
    void prepareStatements();
    void preparedForThisSession();
    void bind(QSqlQuery &q, int &position, const QVariant &stored, FieldType type) const;
    void bindKey(QSqlQuery &q, int &position, const QVariant &number, const QVariant &year);
    void bindRow(QSqlQuery &q, int &position, const QVariantList &stored) const;
    QVariantList bindableRow(const QVariantList &stored) const;  // the campus code last
    QVariantList storedValues(const PendingLine &line);  // throws DbError
    CandidateRows candidateRows(const QVariant &number, const QVariant &year);
    // The line's candidate rows, on statements ready for this session; false,
    // the error kept, when the look-up fails.
    bool lookUpLine(const PendingLine &line, CandidateRows &rows);
    // The candidates of the group's lines from `from` on, by number as stored.
    QHash<QString, CandidateRows> lookUp(const QList<GroupEntry> &entries, qsizetype from);
    void execute(const QString &sql);  // throws DbError
    // False when the row was not inserted because the current campus's row exists now.
    bool insertRow(const QVariantList &stored);
    // The rows of these entries, a few statements at a time (RowInserts);
    // false when one of them was not inserted because the current campus's
    // row exists now.
    bool insertRows(const QList<GroupEntry> &entries, const QList<qsizetype> &rows);
    void updateRow(const QVariantList &stored);

    // The lines read since the last group was handled: written in one
    // transaction (see writeGroup), counted by a dry run, or one by one.
    Step handleBatch();
    Step dryRunLines(QList<GroupEntry> &entries);
    Step dryRunLine(const PendingLine &line);
    Step writeGroup(QList<GroupEntry> &entries);
    Step lineByLine(QList<GroupEntry> &entries, qsizetype from);
    Step runLine(PendingLine &line, Counts &counts);
    // Whether an existing candidate is written again: the policy or an
    // earlier answer; nothing when the question must be asked.
    std::optional<bool> policyAnswer(const PendingLine &line) const;
    bool ask(PendingLine &line);
    bool overwrites(PendingLine &line);  // the policy, else the question

    // False when no transaction could begin (the lines then run one by one).
    bool beginGroup();
    // Commits the group and tells what its lines from..to did; false with m_error set when the commit failed.
    bool commitGroup(const QList<GroupEntry> &entries, qsizetype from, qsizetype to);
    void rollBackGroup();
    void tell(const QList<GroupEntry> &entries, qsizetype from, qsizetype to);
    void tellRejected(const GroupEntry &entry);
    void lineDone(const PendingLine &line, const Counts &counts);
    void reportProgress();

    void showFinalView(const QString &year);
    QString connectionName() const;

    CertificateDataset &m_certificates;
    // The statements of a run, prepared before its first line, bound by
    // position, prepared again when the session was reopened.
    static constexpr int batchSlots = 256;  // a group's look-up, and its largest insert
    QSqlQuery m_existing;
    QSqlQuery m_lookUp;
    QSqlQuery m_insert;
    std::unique_ptr<RowInserts> m_rowInserts;  // a group's rows, through the engine's own API
    QSqlQuery m_update;
    int m_generation = 0;
    QList<Field> m_columns;  // the columns a line writes, in the order of certificateColumns
    static constexpr qsizetype numberColumn = 0;  // NUM_INSCRICAO comes first
    qsizetype m_yearColumn = 0;                   // ANO, and after it ANO_1..ANO_4
    QVariantList m_yearValues;                    // the year's columns as stored, read once a run
    QString m_yearError;                          // why the year cannot be stored
    Field m_campusField;
    QVariant m_campusCode;
    QStringList m_saved;  // for the final view
    NumberSet m_savedSet;
    Counts m_done;        // committed
    int m_linesRead = 0;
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
    bool m_finalView = true;
    bool m_cancelRequested = false;

    // The lines read and not yet handled; their group is written when it
    // holds m_groupLines of them or has been read for m_groupMilliseconds.
    int m_groupLines = defaultGroupLines;
    int m_groupMilliseconds = defaultGroupMilliseconds;
    QList<GroupEntry> m_batch;
    QElapsedTimer m_batchSince;
    int m_groupGeneration = 0;  // of the session the group's transaction is on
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
