/*
 * Shows a print job in a modal window and sends it to a printer or to a PDF file, all from one
 * request. The preview widget asks for pages through paintRequested, which is passed on to the
 * request's paint callback. Printing reuses that widget and its printer, while saving paints the
 * job again on a PDF printer of its own. The tool bar drives the widget, and previewChanged keeps
 * the page label up to date.
 */
#include "printpreview.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace vellacor {

namespace {

// Shared by the on-screen printer and the PDF printer, so both get the same page setup.
void configure(QPrinter &printer, const PreviewRequest &request)
{
    printer.setDocName(request.jobName);
    if (request.setupPrinter)
        request.setupPrinter(&printer);
    // Set again so that a name given by the setup callback does not replace the job name.
    printer.setDocName(request.jobName);
}

} // namespace

PrintPreviewDialog::PrintPreviewDialog(const PreviewRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Visualizar impressão"));
    setModal(true);
    configure(*m_printer, m_request);

    // The widget only borrows the printer; the dialog owns it through m_printer.
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (m_request.paint)
            m_request.paint(printer);
    });
    // showPageNumber writes to m_pageLabel, which exists only once buildToolBar has run, so the
    // bar must be built before the first preview is generated.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewDialog::showPageNumber);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two of the bar's actions connect straight to m_preview, so the widget has to exist by now.
    layout->addWidget(buildToolBar());
    layout->addWidget(m_preview);

    m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    m_preview->setZoomFactor(1.0);
    // The whole screen also where no window manager maximises windows.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

PrintPreviewDialog::~PrintPreviewDialog() = default;

QToolBar *PrintPreviewDialog::buildToolBar()
{
    auto *bar = new QToolBar(this);

    m_print = bar->addAction(QStringLiteral("&Imprimir"), this, &PrintPreviewDialog::printDocument);
    m_savePdf = bar->addAction(QStringLiteral("Salvar PDF"), this, &PrintPreviewDialog::askAndSavePdf);
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { m_preview->setCurrentPage(1); });
    // The widget ignores page numbers outside the document, so this does nothing on page 1.
    bar->addAction(QStringLiteral("<"), this, [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setMinimumWidth(80);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    bar->addAction(QStringLiteral(">"), this, [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    bar->addAction(QStringLiteral(">|"), this, [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("100 %"), this, [this] {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(1.0);
    });
    bar->addAction(QStringLiteral("Página inteira"), m_preview, &QPrintPreviewWidget::fitInView);
    bar->addAction(QStringLiteral("Largura da página"), m_preview, &QPrintPreviewWidget::fitToWidth);
    bar->addAction(QStringLiteral("+"), this, [this] { m_preview->zoomIn(); });
    bar->addAction(QStringLiteral("-"), this, [this] { m_preview->zoomOut(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("&Fechar"), this, &QDialog::reject);
    return bar;
}

void PrintPreviewDialog::showPageNumber()
{
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void PrintPreviewDialog::printDocument()
{
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Prints on the same printer object the dialog has just set up, so the choices made there
    // apply.
    m_preview->print();
    if (m_request.delivered)
        m_request.delivered();
}

void PrintPreviewDialog::askAndSavePdf()
{
    const QString path = prompter().saveFile(QStringLiteral("pdf"), m_request.fileName,
                                             {QStringLiteral("Arquivos PDF (*.pdf)")}, QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    if (!savePdf(path)) {
        prompter().error(QStringLiteral("Não foi possível gravar o arquivo PDF:\r\n") + path);
        return;
    }
    if (m_request.delivered)
        m_request.delivered();
}

bool PrintPreviewDialog::savePdf(const QString &path)
{
    // Written beside the target first, so a failed print never leaves half a file
    // in place of a good one.
    const QString partial = path + QStringLiteral(".part");
    // A leftover from an earlier run would otherwise pass the size check below as if this print
    // had written it.
    QFile::remove(partial);
    {
        // The inner block destroys the printer before the file size is read, so the output is
        // closed by then.
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        configure(pdf, m_request);
        // Set after configure, so the setup callback cannot send the output elsewhere.
        pdf.setOutputFileName(partial);
        if (m_request.paint)
            m_request.paint(&pdf);
    }
    // The size is 0 for a missing file as well as for an empty one, so both count as a failed
    // print.
    if (QFileInfo(partial).size() == 0) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not overwrite, so the old file must go first. If it cannot be removed, it
    // stays and the new one is dropped.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(partial);
        return false;
    }
    return QFile::rename(partial, path);
}

void PrintPreviewDialog::run(const PreviewRequest &request, QWidget *parent)
{
    PrintPreviewDialog dialog(request, parent);
    dialog.exec();
}

} // namespace vellacor
