#include "reportengine.h"

#include "reportfonts.h"
#include "textforms.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace vellacor::report {

namespace {

// Slack for comparing millimetres computed along different paths.
constexpr double Epsilon = 0.01;

// Metrics are read at the resolution of the PDF writer and of most printers;
// with hinting off, advances scale linearly, so other resolutions agree.
constexpr double ReferenceDpi = 1200.0;
constexpr double MmPerInch = 25.4;

const QImage &referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        const int dotsPerMeter = qRound(ReferenceDpi / MmPerInch * 1000.0);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// The metrics of one report font, with the advances of the texts measured so
// far: the same words come back on every page of a print.
struct MeasuredFont {
    FontSpec spec;
    QFontMetricsF metrics;
    QHash<QString, double> advances;
};

MeasuredFont &measuredFont(const FontSpec &spec)
{
    // A layout uses a handful of fonts: a short list searched in order is enough.
    static QList<std::shared_ptr<MeasuredFont>> cache;
    for (const auto &entry : cache) {
        if (entry->spec == spec)
            return *entry;
    }
    cache.append(std::make_shared<MeasuredFont>(
        MeasuredFont{spec, QFontMetricsF(reportFont(spec), &referenceDevice()), {}}));
    return *cache.last();
}

const QFontMetricsF &fontMetrics(const FontSpec &spec)
{
    return measuredFont(spec).metrics;
}

double advance(const FontSpec &spec, const QString &text)
{
    constexpr qsizetype Remembered = 50000;
    MeasuredFont &f = measuredFont(spec);
    const auto it = f.advances.constFind(text);
    if (it != f.advances.constEnd())
        return it.value();
    if (f.advances.size() > Remembered)
        f.advances.clear();
    const double a = f.metrics.horizontalAdvance(text);
    f.advances.insert(text, a);
    return a;
}

double toMm(double referencePixels)
{
    return referencePixels * MmPerInch / ReferenceDpi;
}

// A word with the blanks that follow it.
struct Token {
    QString word;
    QString blanks;
};

QList<Token> tokens(const QString &paragraph)
{
    QList<Token> out;
    static const QRegularExpression re(QStringLiteral("([^ ]+)( *)"));
    auto it = re.globalMatch(paragraph);
    while (it.hasNext()) {
        const auto m = it.next();
        out.append({m.captured(1), m.captured(2)});
    }
    return out;
}

QStringList paragraphs(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// The longest start of `text` that fits in `width` (at least one character).
int fittingCharacters(const FontSpec &font, const QString &text, double width)
{
    int n = 1;
    while (n < text.size() && metrics::width(font, text.left(n + 1)) <= width + Epsilon)
        ++n;
    return n;
}

// Advances add up (no kerning, no shaping), so a line is measured word by word.
void breakParagraph(const FontSpec &font, const QString &paragraph, double width, QStringList &lines)
{
    const QList<Token> words = tokens(paragraph);
    if (words.isEmpty()) {
        lines.append(QString());
        return;
    }
    QString line;          // printed part of the current line
    double lineWidth = 0;
    QString pending;       // blanks after it, printed only if another word follows
    for (const Token &t : words) {
        const double wordWidth = metrics::width(font, t.word);
        const double joined = lineWidth + metrics::width(font, pending) + wordWidth;
        if (!line.isEmpty() && joined <= width + Epsilon) {
            line += pending + t.word;
            lineWidth = joined;
        } else {
            if (!line.isEmpty())
                lines.append(line);
            line = t.word;
            lineWidth = wordWidth;
        }
        // A word wider than the box continues on the next lines.
        while (lineWidth > width + Epsilon && line.size() > 1) {
            const int n = fittingCharacters(font, line, width);
            lines.append(line.left(n));
            line = line.mid(n);
            lineWidth = metrics::width(font, line);
        }
        pending = t.blanks;
    }
    lines.append(line);
}

class Engine {
public:
    Engine(const Layout &layout, const ReportInput &input) : m_layout(layout), m_input(input) {}

    QList<PageStart> plan();
    Page layOut(int number, const PageStart &start);

private:
    QString valueOf(const Element &e, int row, int pageNumber) const;
    QString fieldText(const Element &e, int row) const;
    const DataSource *sourceOf(const Content &c, int *row) const;
    PlacedItem placeText(const Element &e, const QString &value, double bandTop, double limit) const;
    PlacedItem placeGraphic(const Element &e, double bandTop) const;
    PlacedItem placeQrCode(const Element &e, const QString &value, double bandTop) const;
    // Places a band at `top`; returns the height it took.
    double placeBand(const Band &band, int row, double top, Page &page);
    // The height a band takes at `top`, laid out only when its memos can grow it.
    double bandHeight(const Band &band, int row, double top, int pageNumber);
    bool hasHeader() const { return m_layout.header.height > 0 || !m_layout.header.elements.isEmpty(); }

    const Layout &m_layout;
    const ReportInput &m_input;
    int m_sequence = 0;      // detail rows printed so far, the one being placed included
};

const DataSource *Engine::sourceOf(const Content &c, int *row) const
{
    if (c.source.isEmpty())
        return m_input.rows;
    const DataSource *s = m_input.sources.value(c.source);
    if (s)
        *row = s->currentRow();
    return s;
}

QString Engine::fieldText(const Element &e, int row) const
{
    const DataSource *s = sourceOf(e.content, &row);
    if (!s || row < 0 || row >= s->rowCount())
        return {};
    if (!e.numberFormat.isEmpty())
        return formatNumber(s->value(row, e.content.field), e.numberFormat);
    return s->text(row, e.content.field);
}

QString Engine::valueOf(const Element &e, int row, int pageNumber) const
{
    const Content &c = e.content;
    QString v;
    switch (c.kind) {
    case ContentKind::None: return {};
    case ContentKind::Fixed: return c.text;
    case ContentKind::Field: v = fieldText(e, row); break;
    case ContentKind::Caption: v = m_input.captions.value(c.caption); break;
    case ContentKind::PageNumber: v = QString::number(pageNumber); break;
    case ContentKind::Sequence: v = QString::number(m_sequence); break;
    case ContentKind::Today: v = vellacor::text::locale().toString(m_input.today, QLocale::ShortFormat); break;
    }
    if (e.from > 0 || e.count >= 0)
        v = v.mid(e.from, e.count);
    if (!e.hook.isEmpty()) {
        const TextHook hook = m_input.hooks.value(e.hook);
        if (hook)
            v = hook(v);
    }
    return c.text + v;
}

PlacedItem Engine::placeText(const Element &e, const QString &value, double bandTop, double limit) const
{
    PlacedItem item;
    item.name = e.name;
    item.kind = ItemKind::Text;
    item.font = e.font;

    const bool wraps = e.kind == ElementKind::Memo || e.wordWrap;
    QStringList lines;
    QList<bool> last;
    if (wraps && !e.autoSize()) {
        lines = breakLines(e.font, value, e.width, &last);
    } else {
        lines = QStringList{paragraphs(value).join(QLatin1Char(' '))};
        last = {true};
    }

    double width = e.width;
    double left = e.left;
    if (e.autoSize()) {
        width = metrics::width(e.font, lines.first());
        if (e.align == Align::Centre)
            left = e.left - width / 2;
    } else if (!wraps) {
        // A data text longer than its box is cut at the box's edge.
        QString &line = lines.first();
        if (!line.isEmpty() && metrics::width(e.font, line) > width + Epsilon)
            line = line.left(fittingCharacters(e.font, line, width));
    }

    const double top = bandTop + e.top;
    const double lineHeight = metrics::lineHeight(e.font);
    const double ascent = metrics::ascent(e.font);
    for (int i = 0; i < lines.size(); ++i) {
        const double lineTop = top + i * lineHeight;
        // Lines that would pass the limit are not printed; the first always is.
        if (i > 0 && lineTop + lineHeight > limit + Epsilon)
            break;
        PlacedLine line;
        line.text = lines.at(i);
        line.width = metrics::width(e.font, line.text);
        line.baseline = lineTop + ascent;
        switch (e.align) {
        case Align::Left: line.x = left; break;
        case Align::Centre: line.x = left + (width - line.width) / 2; break;
        case Align::Right: line.x = left + width - line.width; break;
        case Align::Justify: {
            line.x = left;
            const QList<Token> words = tokens(line.text);
            if (last.at(i) || words.size() < 2)
                break;
            double inked = 0;
            for (const Token &t : words)
                inked += metrics::width(e.font, t.word);
            const double gap = (width - inked) / (words.size() - 1);
            double x = left;
            for (const Token &t : words) {
                line.words.append({t.word, x});
                x += metrics::width(e.font, t.word) + gap;
            }
            line.width = width;
            break;
        }
        }
        item.lines.append(line);
    }
    const double textHeight = item.lines.size() * lineHeight;
    const double height = e.stretch ? qMax(e.height, textHeight) : e.height;
    item.rect = QRectF(left, top, width, height);
    return item;
}

PlacedItem Engine::placeGraphic(const Element &e, double bandTop) const
{
    PlacedItem item;
    item.name = e.name;
    const double top = bandTop + e.top;
    const double thickness = pointsToMm(RuleWidthPt);
    switch (e.kind) {
    case ElementKind::HorizontalRule:
        item.kind = ItemKind::Fill;
        item.rect = QRectF(e.left, top, e.width, thickness);
        break;
    case ElementKind::VerticalRule:
        item.kind = ItemKind::Fill;
        item.rect = QRectF(e.left, top, thickness, e.height);
        break;
    case ElementKind::Rectangle:
        item.kind = ItemKind::Frame;
        item.rect = QRectF(e.left, top, e.width, e.height);
        break;
    case ElementKind::Picture: {
        item.kind = ItemKind::Picture;
        item.picture = e.content.picture;
        QSizeF size = QImageReader(e.content.picture).size();
        if (size.isEmpty())
            size = QSizeF(e.width, e.height);
        // Scaled to fit with its proportions, at the box's top-left corner.
        size.scale(e.width, e.height, Qt::KeepAspectRatio);
        item.rect = QRectF(QPointF(e.left, top), size);
        break;
    }
    default: break;
    }
    return item;
}

PlacedItem Engine::placeQrCode(const Element &e, const QString &value, double bandTop) const
{
    PlacedItem item;
    item.name = e.name;
    item.kind = ItemKind::QrCode;
    item.qrText = value;
    item.rect = QRectF(e.left, bandTop + e.top, e.width, e.width);
    return item;
}

double Engine::placeBand(const Band &band, int row, double top, Page &page)
{
    const double pageBottom = m_layout.page.printableHeight();
    const double bandBottom = band.canGrow ? pageBottom : qMin(top + band.height, pageBottom);
    double height = band.height;
    for (const Element &e : band.elements) {
        if (e.kind == ElementKind::QrCode) {
            const QString value = valueOf(e, row, page.number);
            if (!value.isEmpty())
                page.items.append(placeQrCode(e, value, top));
            continue;
        }
        if (!e.isText()) {
            page.items.append(placeGraphic(e, top));
            continue;
        }
        const double limit = e.stretch ? bandBottom : qMin(top + e.top + e.height, pageBottom);
        PlacedItem item = placeText(e, valueOf(e, row, page.number), top, limit);
        if (e.stretch && band.canGrow)
            height = qMax(height, item.rect.bottom() - top);
        page.items.append(std::move(item));
    }
    return height;
}

double Engine::bandHeight(const Band &band, int row, double top, int pageNumber)
{
    const bool grows = band.canGrow && std::any_of(band.elements.cbegin(), band.elements.cend(),
                                                   [](const Element &e) { return e.isText() && e.stretch; });
    if (!grows)
        return band.height;
    Page scratch;
    scratch.number = pageNumber;
    return placeBand(band, row, top, scratch);
}

// Where every page starts and how many rows it takes. A band is measured only
// when that decides where it goes: a band that opens a page stays on it
// whatever its height, and one that follows another on the same page needs
// its own height and the heights above it.
QList<PageStart> Engine::plan()
{
    QList<PageStart> starts;
    const int rows = m_input.rows ? m_input.rows->rowCount() : 0;
    const double pageBottom = m_layout.page.printableHeight();
    double y = 0;               // where the next band starts, once `unmeasured` is added
    int unmeasured = -1;        // the row of the page's last band when its height is not yet added
    double unmeasuredTop = 0;
    auto startPage = [&](int row) {
        starts.append({row, 0});
        m_sequence = row + 1;
        y = hasHeader() ? bandHeight(m_layout.header, row, 0, int(starts.size())) : 0;
    };
    QString previousKey;
    for (int row = 0; row < rows; ++row) {
        const QString key = m_layout.breakField.isEmpty() ? QString() : m_input.rows->text(row, m_layout.breakField);
        const bool groupBreak = !m_layout.breakField.isEmpty() && (row == 0 || key != previousKey);
        previousKey = key;

        if (starts.isEmpty() || groupBreak) {
            startPage(row);
        } else {
            if (unmeasured >= 0) {
                m_sequence = unmeasured + 1;
                y += bandHeight(m_layout.detail, unmeasured, unmeasuredTop, int(starts.size()));
            }
            m_sequence = row + 1;
            const double height = bandHeight(m_layout.detail, row, y, int(starts.size()));
            if (y + height > pageBottom + Epsilon)
                startPage(row);  // it does not fit below the previous band
            else
                y += height;
        }
        unmeasured = starts.last().rows == 0 ? row : -1;
        unmeasuredTop = y;
        ++starts.last().rows;
    }
    if (starts.isEmpty() && m_layout.header.height > 0)
        starts.append({-1, 0});
    return starts;
}

Page Engine::layOut(int number, const PageStart &start)
{
    Page page;
    page.number = number;
    page.setup = m_layout.page;
    m_sequence = start.firstRow + 1;
    double y = hasHeader() ? placeBand(m_layout.header, start.firstRow, 0, page) : 0;
    for (int row = start.firstRow; row < start.firstRow + start.rows; ++row) {
        m_sequence = row + 1;
        y += placeBand(m_layout.detail, row, y, page);
    }
    return page;
}

} // namespace

QString PlacedItem::text() const
{
    QStringList out;
    for (const PlacedLine &l : lines)
        out << l.text;
    return out.join(QLatin1Char('\n'));
}

const PlacedItem *Page::item(const QString &name) const
{
    for (const PlacedItem &i : items) {
        if (i.name == name)
            return &i;
    }
    return nullptr;
}

double pointsToMm(double points)
{
    return points * MmPerInch / 72.0;
}

namespace metrics {

double ascent(const FontSpec &font)
{
    return toMm(fontMetrics(font).ascent());
}

double lineHeight(const FontSpec &font)
{
    // The font's ascent plus descent, without extra leading between lines.
    return toMm(fontMetrics(font).height());
}

double width(const FontSpec &font, const QString &text)
{
    return toMm(advance(font, text));
}

} // namespace metrics

QStringList breakLines(const FontSpec &font, const QString &text, double width, QList<bool> *lastOfParagraph)
{
    QStringList lines;
    if (lastOfParagraph)
        lastOfParagraph->clear();
    for (const QString &p : paragraphs(text)) {
        breakParagraph(font, p, width, lines);
        if (lastOfParagraph) {
            while (lastOfParagraph->size() < lines.size() - 1)
                lastOfParagraph->append(false);
            lastOfParagraph->append(true);
        }
    }
    return lines;
}

QString formatNumber(const QVariant &value, const QString &format)
{
    bool ok = false;
    const double number = value.toString().isEmpty() ? 0 : value.toDouble(&ok);
    if (!ok)
        return {};
    const int point = format.indexOf(QLatin1Char('.'));
    const int integerDigits = point < 0 ? int(format.size()) : point;
    const int decimals = point < 0 ? 0 : int(format.size()) - point - 1;
    QString out = QString::number(qAbs(number), 'f', decimals);
    const int integerPart = decimals > 0 ? int(out.indexOf(QLatin1Char('.'))) : int(out.size());
    if (integerPart < integerDigits)
        out.prepend(QString(integerDigits - integerPart, QLatin1Char('0')));
    if (number < 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

PagedDocument::~PagedDocument() = default;

PagedReport::PagedReport(Layout layout, ReportInput input)
    : m_layout(std::move(layout)), m_input(std::move(input)), m_rowPerPage(rowPerPage(m_layout))
{
    if (!m_rowPerPage)
        m_starts = Engine(m_layout, m_input).plan();
}

bool PagedReport::rowPerPage(const Layout &layout)
{
    // Bands only grow: a second band below the first, under the header,
    // never fits, so every row starts a page whatever the break field says.
    return layout.header.height + 2 * layout.detail.height > layout.page.printableHeight() + Epsilon;
}

int PagedReport::pageCount() const
{
    if (!m_rowPerPage)
        return int(m_starts.size());
    const int rows = m_input.rows ? m_input.rows->rowCount() : 0;
    // With no rows, the page of the header alone, as the plan gives it.
    return rows > 0 ? rows : (m_layout.header.height > 0 ? 1 : 0);
}

PageStart PagedReport::rowsOn(int index) const
{
    if (index < 0 || index >= pageCount())
        return {-1, 0};
    if (!m_rowPerPage)
        return m_starts[index];
    return m_input.rows && m_input.rows->rowCount() > 0 ? PageStart{index, 1} : PageStart{-1, 0};
}

Page PagedReport::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return Engine(m_layout, m_input).layOut(index + 1, rowsOn(index));
}

QList<Page> layoutPages(const Layout &layout, const ReportInput &input)
{
    const PagedReport report(layout, input);
    QList<Page> pages;
    pages.reserve(report.pageCount());
    for (int i = 0; i < report.pageCount(); ++i)
        pages.append(report.page(i));
    return pages;
}

} // namespace vellacor::report
