#pragma once
// The print tab's work without its widgets: the candidate search, the choice
// of document, the captions set at print time and the print itself, which
// reads the certificate dataset's candidates afresh, with the values on
// screen, and lays the chosen document out as a print job over them. Nothing
// here shows a box: each action returns what it came to, for the page and
// the command line to present.

#include "certificatedataset.h"
#include "documents.h"
#include "printjob.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace vellacor {

class Dataset;
class Desk;
class PrintRows;

namespace printmessages {
inline const QString &BlankName = BlankNameMessage;
inline const QString NothingToPrint = QStringLiteral("Não há registro a ser impresso!");
} // namespace printmessages

// What a search of the print tab came to.
struct CandidateSearch {
    enum class Outcome {
        Found,      // the dataset holds the candidates found (perhaps none)
        BlankName,  // nothing searched: the name box is blank
        Failed      // a database error; the dataset is as the failing step left it
    };
    Outcome outcome = Outcome::Found;
    QString message;  // BlankName: the notice to show; Failed: the database's message

    bool found() const { return outcome == Outcome::Found; }
};

// What a print came to: the job to preview or write, or why there is none.
struct PrintResult {
    enum class Outcome {
        Ready,           // `job` holds the print
        NothingToPrint,  // no search opened the dataset, or it found nobody
        Failed           // a database error
    };
    Outcome outcome = Outcome::Failed;
    std::shared_ptr<PrintJob> job;
    QString message;  // NothingToPrint: the notice to show; Failed: the database's message
    // Ready: what would make the documents wrong (printchecks.h); the job
    // goes on only once the user says so.
    QStringList concerns;
};

// The candidates whose name contains `name` (when not empty; accents and
// letter case aside) and, when the year box holds anything but blanks, whose
// ANO equals the box text as it stands, blank places included.
QList<CertificateDataset::Condition> candidateConditions(const QString &name, const QString &yearBox, Dialect dialect);

// The filter of the print tab's search: the candidate conditions of the name
// box text without its outer blanks and the year box. No value when the name
// is blank (the search does not run).
std::optional<QList<CertificateDataset::Condition>> printSearchConditions(const QString &nameBox,
                                                                          const QString &yearBox, Dialect dialect);

// The sub-tabs of the print tab, in their order.
enum class PrintTab { Certificate, PartialDeclaration, RegistryBook, EnrolmentDeclaration };

// The document a sub-tab prints: the certificate's front, back or both and
// the registry book's front or back by their choices; one each for the two
// declarations.
report::Document documentFor(PrintTab tab, bool certificateBack, bool registryBack,
                             bool certificateFrontAndBack = false);

// The rector's act of appointment on the certificate front: characters 1-40
// and 41-80; anything beyond the 80th is not printed.
std::pair<QString, QString> actLines(const QString &act);

// Whether the document's page header shows the headquarters letterhead.
bool usesHeadquarters(report::Document document);

// What the captions of a print are set from.
struct CaptionValues {
    QString sheet;                // "Folha:" box
    QString folder;               // "Pasta:" box
    QString rectorAct;            // PORTARIA_REITOR_ of the print's first row
    QString coordinatorTitle;     // the campus page's "Cargo: " choice
    QString verificationAddress;  // setting of the installation
};
QHash<QString, QString> printCaptions(report::Document document, const CaptionValues &values);

// Puts the observations by year on the row of that year, letter case aside;
// with no such row (or no year) they stay where they are. A row being edited
// stays current and unsaved. Returns the row whose observation the print
// shows: the year's row, or the current row when there is none.
int positionObservations(Dataset &observations, const QString &year);

// The search and the print over the desk's datasets; a database error ends
// the action with the database's message.
class CertificatePrinter {
public:
    // printCodes false: the installation's paper has no room for the
    // verification code and QR code (the prints are registered all the same).
    CertificatePrinter(Desk &desk, QString verificationAddress, bool printCodes = true);
    ~CertificatePrinter();

    // btPesquisarImpClick: the candidates of the name and year boxes.
    CandidateSearch search(const QString &nameBox, const QString &yearBox);
    // The candidates of the conditions.
    CandidateSearch search(const QList<CertificateDataset::Condition> &conditions);
    // sbImprimirClick: the chosen document for every row of the certificate
    // dataset (the grid's), each read afresh with the values now on screen as
    // the pages ask for it (printrows.h); a row being edited is dropped. The
    // job reads the desk's datasets, and the letterhead's record this
    // printer keeps, as they stand: they must stand still, and the printer
    // live, while it is in use.
    PrintResult print(report::Document document);
    // Once a print is done with: the certificate dataset opened again with
    // the filter in force, so the grid shows the rows as stored now, as the
    // print's reopening showed them; the database's message when it cannot.
    QString reopenCertificates();

private:
    std::shared_ptr<PrintJob> printJob(report::Document document, QStringList *concerns);
    QStringList concerns(report::Document document, const PrintRows &rows) const;
    void openHeadquarters();

    Desk &m_desk;
    QString m_verificationAddress;
    bool m_printCodes = true;  // the verification code and QR code go on the pages
    std::unique_ptr<Dataset> m_headquarters;  // QryUnidadeSEDE: the letterhead's record
};

} // namespace vellacor
