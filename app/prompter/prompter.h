#pragma once
// Every modal box, file dialog, confirmation and print preview of the programs
// goes through this interface, so tests answer them without a window. The
// interface needs no widgets; the Qt prompter (qt/) shows the real ones.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QPrinter;
class QWidget;

namespace vellacor {

// A print for the preview, page by page: the preview lays out and paints only
// the pages it shows, and printing and saving go through the page at a time.
struct PreviewRequest {
    QString jobName = QStringLiteral("Report");
    // The name "Salvar PDF" offers: what the document is (and its year).
    QString fileName = QStringLiteral("documento.pdf");
    int pageCount = 0;
    // Lays out the printer before painting (page size, orientation, margins).
    std::function<void(QPrinter *)> setupPrinter;
    // Paints the page at `index` (from 0) on a painter active on a device as
    // big as the paper.
    std::function<void(QPainter &, int index)> paintPage;
    // Prints the pages of the printer's page ranges (every page when it has
    // none); `printed` receives their numbers (from 1). False when the
    // printer failed.
    std::function<bool(QPrinter *, QList<int> *printed)> print;
    // Writes the whole print to a PDF file; false with `error` set when it
    // cannot. `keep`, when given, runs once the file is written whole and
    // before it takes its name: false keeps nothing.
    std::function<bool(const QString &path, QString *error, const std::function<bool(QString *error)> &keep)>
        writePdf;
    // Called each time pages have really been printed or saved as PDF (not
    // when the preview is only looked at and closed), with their numbers
    // (from 1). Returns an empty text when what it keeps of them held, else
    // the message to show: the pages must not be handed out.
    std::function<QString(const QList<int> &pages)> delivered;
};

class Prompter {
public:
    virtual ~Prompter();

    // Plain box titled with the application title.
    virtual void notice(const QString &text) = 0;
    // Information box with a title of its own (the login's "Atenção" boxes).
    virtual void titledInformation(const QString &title, const QString &text) = 0;
    // Standard information box.
    virtual void information(const QString &text) = 0;
    // Standard error box.
    virtual void error(const QString &text) = 0;
    // Yes/No box; true only for Yes.
    virtual bool confirm(const QString &text) = 0;
    // A question with buttons of its own, the first one the default; returns
    // the index of the button pressed, escapeButton when the box is closed.
    // Unless a prompter shows such a box, it asks a Yes/No box: Yes answers
    // the first button, anything else the escape button.
    virtual int ask(const QString &text, const QStringList &buttons, int escapeButton);
    // The file dialogs start in the folder last used for their kind of file
    // ("resultados", "pdf", "exportacao"), else in the user's documents.
    // Open-file dialog; filters as Qt name filters, the first selected. Empty when cancelled.
    virtual QString openFile(const QString &kind, const QStringList &filters, const QString &defaultSuffix) = 0;
    // Save-file dialog offering the suggested file name. Empty when cancelled.
    virtual QString saveFile(const QString &kind, const QString &suggestedName, const QStringList &filters,
                             const QString &defaultSuffix) = 0;
    // Modal print preview, maximised at 100 % zoom.
    virtual void preview(const PreviewRequest &request) = 0;

    // The installed prompter; until one is installed, one that opens no
    // window (boxes become warnings on standard error, questions are
    // answered No, file dialogs cancelled).
    static Prompter &instance();
    // Replaces the prompter (the programs install the Qt prompter, tests a
    // scripted one); takes ownership.
    static void install(Prompter *prompter);
};

inline Prompter &prompter() { return Prompter::instance(); }

} // namespace vellacor
