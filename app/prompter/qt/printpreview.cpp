/*
 * Shows a print job as a scrolling column of pages and lets the user print it or save it as PDF.
 * PreviewPages keeps the zoom, the current page and a cache of page images, and calls the
 * request's paintPage only for pages that come into view. PrintPreviewDialog takes the paper size
 * from a printer the request has set up, and its tool bar drives the column. Printing and saving
 * both hand their page numbers to the delivered callback, and a text returned from it makes the
 * operation fail.
 */
#include "printpreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace vellacor {

namespace {

constexpr double Gap = 10;  // pixels around and between the pages
constexpr double ZoomStep = 1.25;
// From 5 % to 800 %; the lower bound also keeps the page size above zero.
constexpr double MinZoom = 0.05, MaxZoom = 8.0;
// Pages kept painted beyond those in sight, for scrolling back and forth.
constexpr int NearPages = 2;

void configure(QPrinter &printer, const PreviewRequest &request)
{
    if (request.setupPrinter)
        request.setupPrinter(&printer);
    // Comes last so that a name set by the callback does not replace the job name.
    printer.setDocName(request.jobName);
}

// A button takes its caption's accelerator for itself, and a button the bar
// has no room for (it waits in the overflow menu) is hidden and answers no
// key. The action holds the accelerator instead: it answers wherever its
// button is, and the button keeps only the underlined letter.
void moveAcceleratorsToActions(QToolBar *bar)
{
    for (QAction *action : bar->actions()) {
        // Reads the icon text, since that is the caption the button shows: "&Salvar PDF" gives
        // Alt+S, while "|<" has no accelerator and is skipped.
        const QKeySequence accelerator = QKeySequence::mnemonic(action->iconText());
        if (accelerator.isEmpty())
            continue;
        // Cleared first, because Qt treats a key held by both button and action as ambiguous and
        // triggers neither.
        if (auto *button = qobject_cast<QAbstractButton *>(bar->widgetForAction(action)))
            button->setShortcut(QKeySequence());
        action->setShortcut(accelerator);
    }
}

} // namespace

// --- the pages --------------------------------------------------------------

PreviewPages::PreviewPages(const PreviewRequest &request, QSizeF paperMm, QWidget *parent)
    : QAbstractScrollArea(parent), m_request(request), m_paperMm(paperMm), m_current(request.pageCount > 0 ? 1 : 0)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    updateScrollBars();
}

// Millimetres to inches to pixels: paper 210 mm wide at 96 dpi and zoom 1 is 210 / 25.4 * 96,
// about 794 pixels.
QSizeF PreviewPages::pageSize() const
{
    return {m_paperMm.width() / 25.4 * logicalDpiX() * m_zoom, m_paperMm.height() / 25.4 * logicalDpiY() * m_zoom};
}

// Distance from the top of one page to the top of the next.
double PreviewPages::pageStep() const
{
    return pageSize().height() + Gap;
}

// In the coordinates of the whole column of pages.
QRectF PreviewPages::pageRect(int index) const
{
    const QSizeF size = pageSize();
    // Centres the page in a wide view and keeps a gap beside it in a narrow one: a page 800 wide
    // starts at x = 100 in a view of 1000, and at x = 10 in a view of 600.
    const double columnWidth = qMax(size.width() + 2 * Gap, double(viewport()->width()));
    return {(columnWidth - size.width()) / 2, Gap + index * pageStep(), size.width(), size.height()};
}

void PreviewPages::updateScrollBars()
{
    const QSizeF size = pageSize();
    const QSize view = viewport()->size();
    // Each page brings the gap below it, and the first Gap is the one above page 1.
    const double height = Gap + pageCount() * pageStep();
    const double width = size.width() + 2 * Gap;
    verticalScrollBar()->setRange(0, qMax(0, int(std::ceil(height)) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, qMax(0, int(std::ceil(width)) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
}

void PreviewPages::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    // Clamping lets the tool bar ask for the page before the first or after the last without
    // checking.
    page = qBound(1, page, pageCount());
    // Moving the bar calls scrollContentsBy at once, and followScroll would then replace the
    // requested page with the one in the middle. With ten pages 1132.5 pixels apart in a view 2400
    // high, asking for page 2 would end as page 3.
    m_scrolling = true;
    verticalScrollBar()->setValue(int(pageRect(page - 1).top() - Gap));
    m_scrolling = false;
    const bool changed = page != m_current;
    // Stored before the signal, so a slot that reads currentPage sees the new page.
    m_current = page;
    viewport()->update();
    if (changed)
        emit currentPageChanged(m_current);
}

// The page in sight is the one across the middle of the view.
void PreviewPages::followScroll()
{
    if (m_scrolling || pageCount() == 0)
        return;
    const int value = verticalScrollBar()->value();
    int page = 1;
    // At the very top the answer is page 1, even when the pages are so small that the middle of
    // the view lies on a later one.
    if (value > 0) {
        const double middle = value + viewport()->height() / 2.0;
        // Taking off half a gap puts the change of page in the centre of the gap. With a step of
        // 1132.5, a middle of 1137 is still page 1 and 1138 is page 2.
        page = qBound(1, int((middle - Gap / 2) / pageStep()) + 1, pageCount());
    }
    if (page != m_current) {
        m_current = page;
        emit currentPageChanged(m_current);
    }
}

// Called by the scroll area whenever a scroll bar moves. The offsets are not needed, as the whole
// view is repainted from the bar values.
void PreviewPages::scrollContentsBy(int, int)
{
    followScroll();
    viewport()->update();
}

// With CustomZoom the current factor stays; the fit modes compute a new one at once.
void PreviewPages::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    applyMode();
}

// Leaves m_mode alone, so applyMode can use it and a fit mode survives the next resize.
void PreviewPages::setZoomFactor(double factor)
{
    factor = qBound(MinZoom, factor, MaxZoom);
    // A resize that leads to the same factor stops here and keeps the painted images.
    if (factor == m_zoom)
        return;
    m_zoom = factor;
    // The images were painted at the resolution of the old zoom.
    m_images.clear();
    // A shorter column of pages clamps the scroll position, which must not
    // be read back as the page in view: the page stays the one it was.
    const int page = m_current;
    m_scrolling = true;
    updateScrollBars();
    m_scrolling = false;
    if (page > 0)
        setCurrentPage(page);
    viewport()->update();
}

void PreviewPages::zoomIn()
{
    // Leaves any fit mode first, else the next resize would undo the step.
    m_mode = CustomZoom;
    setZoomFactor(m_zoom * ZoomStep);
}

void PreviewPages::zoomOut()
{
    m_mode = CustomZoom;
    setZoomFactor(m_zoom / ZoomStep);
}

void PreviewPages::applyMode()
{
    // Empty paper would make the divisions below divide by zero.
    if (m_mode == CustomZoom || m_paperMm.isEmpty())
        return;
    const QSize view = viewport()->size();
    const double atFullWidth = m_paperMm.width() / 25.4 * logicalDpiX();
    const double atFullHeight = m_paperMm.height() / 25.4 * logicalDpiY();
    const double toWidth = (view.width() - 2 * Gap) / atFullWidth;
    const double toHeight = (view.height() - 2 * Gap) / atFullHeight;
    // For A4 at 96 dpi in a view of 1000 by 800, toWidth is about 1.23 and toHeight about 0.69, so
    // the whole page takes 0.69. In a view narrower than its margins the result is negative, and
    // setZoomFactor raises it to MinZoom.
    setZoomFactor(m_mode == FitToWidth ? toWidth : qMin(toWidth, toHeight));
}

void PreviewPages::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Needed even though setZoomFactor updates the bars too: applyMode does nothing in custom
    // zoom, and an unchanged factor returns early.
    updateScrollBars();
    applyMode();
}

// Painted at the screen's own pixels: the paper's resolution at this zoom.
const QImage &PreviewPages::pageImage(int index)
{
    // The reference returned points into the cache, so it must be used before the cache next
    // changes.
    auto it = m_images.constFind(index);
    if (it != m_images.constEnd())
        return it.value();
    const double ratio = devicePixelRatioF();
    // At 96 dpi, zoom 1.25 and a device ratio of 2 this is 240 dpi, which makes a page 210 mm wide
    // 1984 pixels across.
    const int dpiX = qMax(1, qRound(logicalDpiX() * m_zoom * ratio));
    const int dpiY = qMax(1, qRound(logicalDpiY() * m_zoom * ratio));
    QImage image(qMax(1, qRound(m_paperMm.width() / 25.4 * dpiX)), qMax(1, qRound(m_paperMm.height() / 25.4 * dpiY)),
                 QImage::Format_RGB32);
    // Tells the painter the image's resolution, so that paintPage sees a device the size of the
    // paper and fonts in points scale with the zoom.
    image.setDotsPerMeterX(qRound(dpiX / 0.0254));
    image.setDotsPerMeterY(qRound(dpiY / 0.0254));
    image.fill(Qt::white);
    if (m_request.paintPage) {
        // The painter ends with this block, before the image is copied into the cache.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        m_request.paintPage(painter, index);
    }
    // Counts real paintings only; a page found in the cache returned earlier.
    ++m_painted;
    return m_images.insert(index, image).value();
}

void PreviewPages::paintEvent(QPaintEvent *)
{
    if (pageCount() == 0)
        return;
    QPainter painter(viewport());
    const QPointF scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Index of the topmost page in view: with a step of 1132.5, a scroll of 2300 gives 2290 /
    // 1132.5, so index 2. At the top the negative quotient truncates to 0.
    const int first = qBound(0, int((scroll.y() - Gap) / pageStep()), pageCount() - 1);
    int last = first;
    for (int i = first; i < pageCount(); ++i) {
        const QRectF rect = pageRect(i).translated(-scroll);
        if (rect.top() > viewport()->height())
            break;
        last = i;
        painter.fillRect(rect.translated(2, 2), Qt::black);  // a shadow that lifts the paper off the ground
        painter.drawImage(rect, pageImage(i));
    }
    // Pages far from the sight are painted again when they come back.
    for (auto it = m_images.begin(); it != m_images.end();) {
        // With indexes 5 and 6 in sight, 3 to 8 stay and the rest are dropped, so memory does not
        // grow with the length of the document.
        if (it.key() < first - NearPages || it.key() > last + NearPages)
            it = m_images.erase(it);
        else
            ++it;
    }
}

// --- the dialog ---------------------------------------------------------------

PrintPreviewDialog::PrintPreviewDialog(const PreviewRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Visualizar impressão"));
    setModal(true);
    // Must come before the paper size is read, since the request's callback chooses page size and
    // orientation.
    configure(*m_printer, m_request);

    // The full sheet, margins included, because paintPage works on the whole paper.
    const QSizeF paper = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    m_preview = new PreviewPages(m_request, paper, this);
    connect(m_preview, &PreviewPages::currentPageChanged, this, &PrintPreviewDialog::showPageNumber);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildToolBar());
    layout->addWidget(m_preview);
    // currentPageChanged is emitted only on a change, so the starting page has to be shown by
    // hand, once the bar has created the label.
    showPageNumber();

    m_preview->setZoomMode(PreviewPages::CustomZoom);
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

    // A tool bar button shows its action's icon text, which Qt strips of the
    // accelerator: the captions keep it, so Alt and the underlined letter
    // press the button.
    m_print = bar->addAction(QStringLiteral("&Imprimir"), this, &PrintPreviewDialog::printDocument);
    m_print->setIconText(m_print->text());
    m_savePdf = bar->addAction(QStringLiteral("Salvar PDF"), this, &PrintPreviewDialog::askAndSavePdf);
    m_savePdf->setIconText(QStringLiteral("&Salvar PDF"));
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { m_preview->setCurrentPage(1); });
    bar->addAction(QStringLiteral("<"), this, [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setTextFormat(Qt::PlainText);
    m_pageLabel->setMinimumWidth(80);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    bar->addAction(QStringLiteral(">"), this, [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    bar->addAction(QStringLiteral(">|"), this, [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("100 %"), this, [this] {
        m_preview->setZoomMode(PreviewPages::CustomZoom);
        m_preview->setZoomFactor(1.0);
    });
    bar->addAction(QStringLiteral("Página inteira"), this, [this] { m_preview->setZoomMode(PreviewPages::FitInView); })
        ->setIconText(QStringLiteral("&Página inteira"));
    bar->addAction(QStringLiteral("Largura da página"), this, [this] { m_preview->setZoomMode(PreviewPages::FitToWidth); })
        ->setIconText(QStringLiteral("&Largura da página"));
    bar->addAction(QStringLiteral("+"), this, [this] { m_preview->zoomIn(); });
    bar->addAction(QStringLiteral("-"), this, [this] { m_preview->zoomOut(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("&Fechar"), this, &QDialog::reject)->setIconText(QStringLiteral("&Fechar"));
    // Runs last, when every action has its final icon text and its button.
    moveAcceleratorsToActions(bar);
    return bar;
}

QString PrintPreviewDialog::pageText() const
{
    return m_pageLabel->text();
}

void PrintPreviewDialog::showPageNumber()
{
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void PrintPreviewDialog::printDocument()
{
    QPrintDialog dialog(m_printer.get(), this);
    // The upper limit is kept at 1 or more, so an empty document still gives the dialog a valid
    // range.
    dialog.setMinMax(1, qMax(1, m_preview->pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    // The page range chosen in the dialog stays on m_printer, where the request's print callback
    // finds it.
    if (dialog.exec() == QDialog::Accepted)
        printTo(m_printer.get());
}

// True only when the pages were printed and the delivered callback raised no problem. A request
// without a print callback counts as a failed print.
bool PrintPreviewDialog::printTo(QPrinter *printer)
{
    QList<int> printed;
    if (!m_request.print || !m_request.print(printer, &printed)) {
        prompter().error(QStringLiteral("Não foi possível imprimir o documento."));
        return false;
    }
    // Runs after printing, with the pages that were really printed, which may be fewer than the
    // whole document.
    const QString problem = deliver(printed);
    if (!problem.isEmpty())
        prompter().error(problem);
    return problem.isEmpty();
}

// An empty text means success, also when the request has no callback.
QString PrintPreviewDialog::deliver(const QList<int> &pages)
{
    return m_request.delivered ? m_request.delivered(pages) : QString();
}

void PrintPreviewDialog::askAndSavePdf()
{
    const QString path = prompter().saveFile(QStringLiteral("pdf"), m_request.fileName,
                                             {QStringLiteral("Arquivos PDF (*.pdf)")}, QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    QString problem;
    if (!savePdf(path, &problem)) {
        prompter().error(QStringLiteral("Não foi possível gravar o arquivo PDF:\r\n") + path +
                         (problem.isEmpty() ? QString() : QStringLiteral("\r\n") + problem));
        return;
    }
    // A PDF holds the whole document, so the count comes from the request.
    const int pages = m_request.pageCount;
    prompter().notice(QStringLiteral("O ARQUIVO: %1 FOI CRIADO COM SUCESSO.\r\n%2")
                          .arg(QDir::toNativeSeparators(path),
                               pages == 1 ? QStringLiteral("1 PÁGINA.") : QStringLiteral("%1 PÁGINAS.").arg(pages)));
}

bool PrintPreviewDialog::savePdf(const QString &path, QString *error)
{
    // No error text is set here, so the caller's message shows just the path.
    if (!m_request.writePdf)
        return false;
    QList<int> pages;
    for (int page = 1; page <= m_request.pageCount; ++page)
        pages << page;
    // Delivered before the file takes its name: one whose delivery did not
    // hold is never kept.
    QString problem;
    // Captures locals by reference, so writePdf has to call it before returning. The refusal's
    // reason goes into problem, not into the callback's own parameter.
    const auto keep = [this, &pages, &problem](QString *) {
        problem = deliver(pages);
        return problem.isEmpty();
    };
    QString writeError;
    if (m_request.writePdf(path, &writeError, keep))
        return true;
    // A refused delivery is the real cause of the failure, so its text goes before the writer's.
    if (error)
        *error = problem.isEmpty() ? writeError : problem;
    return false;
}

void PrintPreviewDialog::run(const PreviewRequest &request, QWidget *parent)
{
    PrintPreviewDialog dialog(request, parent);
    dialog.exec();
}

} // namespace vellacor
