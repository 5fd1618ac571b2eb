#pragma once
// The modal print preview of every report: maximised at actual size (100 %),
// with page navigation, zoom, printing and "Salvar PDF", which writes the
// whole print to a PDF file the user chooses.
//
// The pages stand one below the other; only those in sight are painted, each
// once into an image kept while it stays near, so a print of ten thousand
// pages opens as fast as one of a single page.

#include "prompter.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QToolBar;

namespace vellacor {

// The pages of a preview request in a scrolling column.
class PreviewPages : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };

    PreviewPages(const PreviewRequest &request, QSizeF paperMm, QWidget *parent = nullptr);

    int pageCount() const { return m_request.pageCount; }
    // The page in sight (from 1); 0 when there is none.
    int currentPage() const { return m_current; }
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    // 1.0 shows the paper at its real size.
    double zoomFactor() const { return m_zoom; }
    void setZoomFactor(double factor);
    void zoomIn();
    void zoomOut();

    // Pages painted so far (each painted page is laid out once for it).
    int paintedPages() const { return m_painted; }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF pageSize() const;       // device-independent pixels at the zoom
    double pageStep() const;       // a page and the gap below it
    QRectF pageRect(int index) const;
    const QImage &pageImage(int index);
    void updateScrollBars();
    void applyMode();
    void followScroll();

    PreviewRequest m_request;
    QSizeF m_paperMm;
    ZoomMode m_mode = CustomZoom;
    double m_zoom = 1.0;
    int m_current = 0;
    int m_painted = 0;
    bool m_scrolling = false;          // scrolling to a page chosen, not by hand
    QHash<int, QImage> m_images;       // pages painted at the zoom, those near the sight
};

class PrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PrintPreviewDialog(const PreviewRequest &request, QWidget *parent = nullptr);
    ~PrintPreviewDialog() override;

    PreviewPages *previewWidget() const { return m_preview; }
    QAction *savePdfAction() const { return m_savePdf; }
    QAction *printAction() const { return m_print; }
    QString pageText() const;

    // Writes every page of the print to `path` and delivers them once the
    // file is whole; false with `error` set when it cannot, and then no file
    // is kept (also when the delivery did not hold).
    bool savePdf(const QString &path, QString *error = nullptr);
    // Prints the printer's page ranges (every page without one) and delivers
    // the pages printed; a failure is shown in a box. ("&Imprimir" after the
    // print dialog.)
    bool printTo(QPrinter *printer);

    // Shows the preview modally (the prompter's preview of the programs).
    static void run(const PreviewRequest &request, QWidget *parent);

private:
    QToolBar *buildToolBar();
    void askAndSavePdf();
    void printDocument();
    // Hands the pages over to the request; the text of a delivery that did not hold.
    QString deliver(const QList<int> &pages);
    void showPageNumber();

    PreviewRequest m_request;
    std::unique_ptr<QPrinter> m_printer;
    PreviewPages *m_preview = nullptr;
    QAction *m_savePdf = nullptr;
    QAction *m_print = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace vellacor
