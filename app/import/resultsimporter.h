#pragma once
// The import of one results file into certificate rows of the current campus.
// Each valid line creates the candidate's row for the import year or, after
// the user confirms, overwrites the row that exists; rejected lines and a
// failed save go to the error list. At the end the certificate dataset shows
// exactly the rows saved in the run.

#include <QObject>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class QIODevice;

namespace vellacor {

class CertificateDataset;
struct ResultsLine;

class ResultsImporter : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Completed,     // the whole file was read; the final view is open
        Cancelled,     // stopped between two lines; the final view is open
        SaveFailed,    // a line could not be saved; the run stopped there
        Aborted,       // a database error outside a save; reported in an error box
        FileNotOpened  // reported in an error box; nothing written
    };
    Q_ENUM(Outcome)

    explicit ResultsImporter(CertificateDataset &certificates, QObject *parent = nullptr);

    // The year box must hold more than blanks.
    static bool isYearGiven(const QString &yearBox);
    // The open-file dialog's filters, the first one selected, and its default extension.
    static QStringList fileFilters();
    static QString defaultSuffix() { return QStringLiteral("txt"); }
    static QString missingYearMessage() { return QStringLiteral("Informe o ano!"); }

    // Opens the file and imports every line; the file is closed however the run ends.
    Outcome importFile(const QString &path, const QString &year);
    Outcome importLines(QIODevice &device, const QString &year);

    // Asks the run to stop before its next line; it then ends as at the end of the file.
    void requestCancel() { m_cancelRequested = true; }

    int linesRead() const { return m_linesRead; }
    int rowsSaved() const { return m_rowsSaved; }
    const QStringList &savedNumbers() const { return m_saved; }

signals:
    // A line for the error list: a rejected line as read, or the save-failure text.
    void errorLine(const QString &text);
    // After each line.
    void progressed(int linesRead, int rowsSaved);

private:
    enum class Saved { Yes, Skipped, Failed };

    void prepareExistenceCheck();
    bool existsInAnyCampus(const QString &number, const QString &year);
    void reopenOn(const QString &number, const QString &year);
    Saved saveLine(const ResultsLine &line, const QString &year);
    void showFinalView(const QString &year);

    CertificateDataset &m_certificates;
    QSqlQuery m_exists;
    QStringList m_saved;
    QSet<QString> m_savedSet;
    int m_linesRead = 0;
    int m_rowsSaved = 0;
    bool m_cancelRequested = false;
};

} // namespace vellacor
