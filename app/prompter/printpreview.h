#pragma once
// The modal print preview of every report: maximised at actual size (100 %),
// with page navigation, zoom, printing and "Salvar PDF", which writes the
// whole print to a PDF file the user chooses.

#include "prompter.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;

namespace vellacor {

class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintPreviewDialog(const PreviewRequest &request, QWidget *parent = nullptr);
    ~PrintPreviewDialog() override;

    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QAction *savePdfAction() const { return m_savePdf; }
    QAction *printAction() const { return m_print; }

    // Writes every page of the print to `path`; false when it cannot.
    bool savePdf(const QString &path);

    // Shows the preview modally (the prompter's preview of the programs).
    static void run(const PreviewRequest &request, QWidget *parent);

private:
    QToolBar *buildToolBar();
    void askAndSavePdf();
    void printDocument();
    void showPageNumber();

    PreviewRequest m_request;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
    QAction *m_savePdf = nullptr;
    QAction *m_print = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace vellacor
