// The report layer: the layout step on small layouts and on the documents,
// and the PDF it writes read back by poppler (pdftotext, pdffonts, pdftoppm).

#include "connection.h"
#include "dataset.h"
#include "documents.h"
#include "linuxreaders.h"
#include "printpreview.h"
#include "reportengine.h"
#include "reportpainter.h"
#include "reportpreview.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QSet>
#include <QtTest>

using namespace vellacor;
using namespace vellacor::report;

namespace {

// Counts the paint events of a widget (the preview's pages after each step).
class PaintCounter : public QObject {
public:
    // The counter becomes a child of the widget it watches, so Qt deletes it with the widget and
    // the test need not free it.
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The event is only counted; the base class's answer lets it go on to the widget, which
        // paints as usual.
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The default margin of PageSetup. Placed items are measured from the margin corner and PDF words
// from the paper's corner, so this is added before the two are compared.
constexpr double Margin = 6.35;
// How far a word read back from the PDF may lie from its placed position.
constexpr double Tolerance = 0.2;  // mm

// A certificate row with every field a document prints.
QVariantHash candidate(int n = 1)
{
    // The number is padded to eight digits: n = 1 gives 150000000001.
    const QString id = QStringLiteral("1500%1").arg(n, 8, 10, QLatin1Char('0'));
    // The number at the end of the name tells the tests which row a page printed.
    const QString name = QStringLiteral("MARIA DA SILVA %1").arg(n);
    QVariantHash row{
        {"NUM_INSCRICAO", id},
        {"ANO", "2012"},
        {"VIA", "2ª via"},
        {"NOME_INTERESSADO", name},
        {"TEXTO", "O Reitor do Instituto Federal, no uso de suas atribuições, certifica que {nome}, "
                  "inscrição no Exame Nacional do Ensino Médio, alcançou a pontuação mínima fixada e faz jus "
                  "ao certificado de conclusão do ensino médio, conforme a Portaria nº 144 de 24 de maio de "
                  "2012, para todos os fins legais e oficiais."},
        {"DATA_", "Cidade Nova, 20 de março de 2011"},
        {"NOME_REITOR_", "JOÃO PEREIRA"},
        {"TIPO_REITOR_", "Reitor"},
        {"ANO_1", "2012"}, {"ANO_2", "2012"}, {"ANO_3", "2011"}, {"ANO_4", "2012"}, {"ANO_5", "2012"},
        {"NOTA_1", 612.5}, {"NOTA_2", 540.0}, {"NOTA_3", 95.5}, {"NOTA_4", 701.2}, {"NOTA_5", 560.0},
        {"RESULTADO_1", "APROVADO"}, {"RESULTADO_2", "APROVADO"}, {"RESULTADO_3", "APROVADO"},
        {"RESULTADO_4", "APROVADO"}, {"RESULTADO_5", "APROVADO"},
        {"REGISTROS", "{nome} registrada sob o nº 1234 no livro 7, folha 12."},
        {"DECLARACAO", "Declaramos, para os devidos fins, que {nome} concluiu o ensino médio nos termos "
                       "da Lei nº 9.394 de 20 de dezembro de 1996 e da Portaria Normativa nº 10 de 2012, com a "
                       "certificação fixada pelo exame, sendo-lhe conferido o direito ao certificado."},
        {"DECLARACAO_MATRICULA", "Declaramos, para fins de matrícula, que {nome} obteve no Exame "
                                 "Nacional do Ensino Médio a pontuação exigida para a certificação, e que o "
                                 "certificado está em fase de emissão."},
        {"NOME_GERENTE_ACADEMICO_", "ANA LIMA"},
        {"NOME_PAI", "JOSÉ DA SILVA"},
        {"NOME_MAE", "ROSA DA SILVA"},
        {"CIDADENASC", "CIDADE NOVA"},
        {"ESTADONASC", "RS"},
        {"SEXO_", "F"},
        {"DT_NASC", QDate(1990, 5, 17)},
        {"DOCUMENTO", "1234567890"},
        {"ORGAOEMISSOR", "SSP/RS"},
        {"CPF", "12345678901"},
        {"FRENTE_LIVRO_REGISTRO", "Conferimos os dados acima com os documentos apresentados pela interessada, "
                                  "que foram verificados e registrados neste livro oficial de registros."},
        {"REGISTRO_NOME_SERVIDOR_", "CARLOS SOUZA"},
        {"VERSO_LIVRO_REGISTRO", "Certificado registrado sob o número 1234 no livro 7, folha 12, em conformidade "
                                 "com a legislação vigente, ficando habilitada a prosseguir os estudos."},
    };
    // The texts name the candidate, so each page shows whose it is.
    for (const char *f : {"TEXTO", "DECLARACAO", "DECLARACAO_MATRICULA", "REGISTROS"})
        row[f] = row[f].toString().replace("{nome}", name);
    return row;
}

struct Fixture {
    // input() hands out the addresses of these sources, so the fixture must outlive each report
    // laid out from it.
    TableSource rows;
    TableSource campus{{{
        {"NOME_DIRETOR_GERAL", "PAULO ROCHA"},
        {"CARGO_DIRECAO", "Diretor Geral"},
        {"PORTARIA_DIRETOR_GERAL", "Portaria nº 200/2010"},
        {"NOME_COORDENADOR_REG_ACAD", "LUCIA MENDES"},
        {"PORTARIA_COORDENADOR_REG_ACAD", "Portaria nº 300/2011"},
    }}};
    TableSource institution{{{
        {"DES_AREA_1", "Ciências Humanas e suas Tecnologias"},
        {"DES_AREA_2", "Ciências da Natureza e suas Tecnologias"},
        {"DES_AREA_3", "Linguagens, Códigos e suas Tecnologias"},
        {"DES_AREA_4", "Matemática e suas Tecnologias"},
        {"DES_AREA_5", "Redação"},
    }}};
    TableSource observations{{{{"OBSERVACOES", "Certificação conforme a Portaria nº 144."}}}};
    TableSource headquarters{{{
        {"NOMEMINISTERIO", "Ministério da Educação"},
        {"NOMESECRETARIA", "Secretaria de Educação Profissional e Tecnológica"},
        {"NOME", "Instituto Federal Zelvaria"},
    }}};

    // Candidates are numbered from 1. Fixture(0) leaves the rows empty for tests that append their
    // own.
    explicit Fixture(int candidates = 1)
    {
        for (int i = 1; i <= candidates; ++i)
            rows.append(candidate(i));
    }

    ReportInput input() const
    {
        ReportInput in;
        in.rows = &rows;
        in.sources = {{source::Campus, &campus},
                      {source::Institution, &institution},
                      {source::Observations, &observations},
                      {source::Headquarters, &headquarters}};
        // The act is split in the middle of the year, "2" and "012", so a test can see that each
        // caption is printed exactly as given, without trimming or joining.
        in.captions = {{caption::ActLine1, "Portaria nº 1.234 de 10 de janeiro de 2"},
                       {caption::ActLine2, "012, publicada no DOU"},
                       {caption::RegistryHeadPosition, "Coordenador(a) de Registros Acadêmicos e Escolares"},
                       {caption::VerificationAddress, "http://certificados.zelvaria.example"},
                       {caption::SheetNumber, "12"},
                       {caption::FolderNumber, "7"}};
        // Changes the name visibly, so that a hooked name can be told from a stored one: "MARIA DA
        // SILVA 1" becomes "Formatted maria da silva 1".
        in.hooks = {{hook::FormattedName, [](const QString &s) { return "Formatted " + s.toLower(); }}};
        // A fixed print date, so that the printed text can be compared: the listing shows
        // 14/11/2013.
        in.today = QDate(2013, 11, 14);
        return in;
    }
};

// A small layout with one stretching memo and a marker below it, whose
// position shows where the band put it and where the next band starts.
Layout memoLayout(bool canGrow, bool stretch)
{
    // The memo's box runs from 5 to 15 mm, the marker's from 20 to 25 mm, in a band of 30 mm. A
    // memo that grows runs past the marker, which shows whether the marker moved. Without a
    // header, a second row's marker lies at 50 mm when the first band kept its height.
    Layout l;
    l.detail.height = 30;
    l.detail.canGrow = canGrow;
    Element memo;
    memo.name = "memo";
    memo.kind = ElementKind::Memo;
    memo.left = 10;
    memo.top = 5;
    memo.width = 60;
    memo.height = 10;
    memo.font = {"Arial", 12};
    memo.align = Align::Justify;
    memo.wordWrap = true;
    memo.stretch = stretch;
    memo.content.kind = ContentKind::Field;
    memo.content.field = "TEXT";
    Element marker;
    marker.name = "marker";
    marker.kind = ElementKind::Label;
    marker.left = 10;
    marker.top = 20;
    marker.width = 40;
    marker.height = 5;
    marker.font = {"Arial", 10};
    marker.content.kind = ContentKind::Fixed;
    marker.content.text = "below";
    l.detail.elements = {memo, marker};
    return l;
}

// Gives all items of that name in page order, where Page::item gives the first alone. The pointers
// lead into the page's own list, so the page must stay alive and unchanged while they are used.
QList<const PlacedItem *> itemsNamed(const Page &page, const QString &name)
{
    QList<const PlacedItem *> out;
    for (const PlacedItem &i : page.items) {
        if (i.name == name)
            out << &i;
    }
    return out;
}

// Turns line breaks and runs of blanks into single blanks, so that a wrapped text compares equal
// to its source.
QString words(const QString &text)
{
    return text.simplified();
}

// --- reading the PDF back -------------------------------------------------

struct PdfWord {
    // Counted from 1 in the order of the file. It differs from the number in the print when only a
    // range of pages was printed.
    int page = 0;
    int line = 0;  // running line number over the document
    QString text;
    QRectF mm;     // on the paper
};

// Gives the program's output, or a null string when it does not start, takes longer than 60
// seconds, crashes or returns an error. A failure shows only as missing text, so callers have to
// check that something came back.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<PdfWord> pdfWords(const QString &pdf)
{
    // This option writes XML in which pages hold lines and lines hold words, each word with its
    // box in points from the top-left corner of the page; "-" sends it to the standard output.
    const QString xml = run("pdftotext", {"-bbox-layout", pdf, "-"});
    QList<PdfWord> out;
    QXmlStreamReader r(xml);
    int page = 0, line = 0;
    // Points to millimetres, 72 points to the inch: 595 points are 209.9 mm.
    const double k = 25.4 / 72.0;
    while (!r.atEnd()) {
        // False here means that an element was closed, not that the document is over, so the walk
        // goes on until atEnd. That is how it comes down through the nested elements to the words
        // and back up to the next line.
        if (!r.readNextStartElement())
            continue;
        if (r.name() == QLatin1String("page")) {
            ++page;
        } else if (r.name() == QLatin1String("line")) {
            ++line;
        } else if (r.name() == QLatin1String("word")) {
            const auto a = r.attributes();
            PdfWord w;
            w.page = page;
            w.line = line;
            w.mm = QRectF(QPointF(a.value("xMin").toDouble() * k, a.value("yMin").toDouble() * k),
                          QPointF(a.value("xMax").toDouble() * k, a.value("yMax").toDouble() * k));
            // Reading the text moves the reader past the word's end tag, so the attributes have to
            // be taken before it.
            w.text = r.readElementText();
            out << w;
        }
    }
    return out;
}

// The PDF word that starts where a placed line starts.
const PdfWord *wordAt(const QList<PdfWord> &all, int page, const QString &text, QPointF atMm)
{
    // The same word may stand in several places of a page, so the nearest one to the wanted corner
    // is taken, or null when the page lacks the word. The distance has no limit here: the caller
    // checks it. The result points into `all`.
    const PdfWord *best = nullptr;
    double bestDistance = 1e9;
    for (const PdfWord &w : all) {
        if (w.page != page || w.text != text)
            continue;
        const double d = QLineF(w.mm.topLeft(), atMm).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = &w;
        }
    }
    return best;
}

// Where the top of a placed line lies on the paper.
QPointF lineStart(const PlacedItem &item, const PlacedLine &line)
{
    // A placed line is known by its baseline, a PDF word by the top of its box, so the ascent is
    // taken off. A baseline at 10 mm with an ascent of 4 mm gives 10 - 4 + 6.35 = 12.35 mm on the
    // paper.
    return {line.x + Margin, line.baseline - metrics::ascent(item.font) + Margin};
}

// Empty sections are skipped, so leading or doubled blanks do not yield an empty word that no PDF
// word could match.
QString firstWord(const QString &line)
{
    return line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

QString lastWord(const QString &line)
{
    return line.section(QLatin1Char(' '), -1, -1, QString::SectionSkipEmpty);
}

QImage renderPage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    const QString n = QString::number(page);
    // With -singlefile the image is named after `base` without a page number, and -gray makes it a
    // .pgm file, the name read below.
    run("pdftoppm", {"-gray", "-r", QString::number(dpi), "-f", n, "-l", n, "-singlefile", pdf, base});
    // The image is loaded into memory before the temporary folder goes at the end of the function.
    // It is null when the program failed, which the caller has to check.
    return QImage(base + ".pgm");
}

bool darkAt(const QImage &img, double xMm, double yMm, int dpi)
{
    // At 300 dpi a pixel is about 0.085 mm and 25.4 mm fall on pixel 300. A point outside the
    // image counts as not dark, so a check for white paper also passes there; only a check for ink
    // shows that the place was on the page.
    const int x = qRound(xMm / 25.4 * dpi), y = qRound(yMm / 25.4 * dpi);
    return img.valid(x, y) && qGray(img.pixel(x, y)) < 128;
}

} // namespace

// Each test slot runs once per row of the `_data` slot of its name, or once when it has none. Qt
// Test calls initTestCase before them. The PDFs of the tests lie in one temporary folder, so tests
// that write the same document need different file names.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void memoInBand_data();
    void memoInBand();
    void justifiedLinesAreFlushButTheLast();
    void autoSizeKeepsLeftOrCentre_data();
    void autoSizeKeepsLeftOrCentre();
    void dataTextIsCutAtItsBox();
    void pagePerCandidate_data();
    void pagePerCandidate();
    void headerAndPageNumberOnEveryPage();
    void pagesLaidOutWhenAsked_data();
    void pagesLaidOutWhenAsked();
    void rowPerPageReadsOnlyThePagesRows_data();
    void rowPerPageReadsOnlyThePagesRows();
    void fieldTexts_data();
    void fieldTexts();
    void numberFormat_data();
    void numberFormat();
    void letterheadWithoutHeadquarters();
    void readsDatasetRows();
    void emblemKeepsItsProportions();

    void pdfPlacesEveryText_data();
    void pdfPlacesEveryText();
    void pdfRulesWhereTheTablesPutThem_data();
    void pdfRulesWhereTheTablesPutThem();
    void pdfFontsEmbedded();
    void pdfUnwritablePath();

    void previewOpensAtActualSize();
    void previewPaintsThePagesInSight();
    void previewSavesWholePrint_data();
    void previewSavesWholePrint();
    void previewPrintsTheChosenPages();

private:
    QTemporaryDir m_dir;
};

void TestReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // VELLACOR_KEEP_PDF=1 keeps the written PDFs for a look by eye.
    if (qEnvironmentVariableIsSet("VELLACOR_KEEP_PDF")) {
        m_dir.setAutoRemove(false);
        qInfo("PDFs in %s", qPrintable(m_dir.path()));
    }
#ifndef Q_OS_WIN
    // Without the reader, run() gives an empty text and the PDF tests would fail as if the file
    // were empty. A failure here names the cause, and Qt Test then runs none of the tests.
    QVERIFY2(!QStandardPaths::findExecutable("pdftotext").isEmpty(), "poppler-utils is not installed");
#endif
}

// --- layout step ------------------------------------------------------------

void TestReport::memoInBand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("canGrow");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<bool>("bandGrows");
    QTest::addColumn<bool>("cut");  // fewer lines printed than the text has

    // 120 words in a box 60 mm wide make many more lines than the 30 mm band can hold.
    const QString longText = QString("palavra ").repeated(120).trimmed();
    QTest::newRow("fits") << "duas palavras" << true << true << false << false;
    QTest::newRow("grows the band") << longText << true << true << true << false;
    // Two limits can cut a memo. One that stretches may leave its own box but not a band of fixed
    // height; one that does not stretch ends at its box even in a band that could grow, as in the
    // next row.
    QTest::newRow("cut at a fixed band's bottom") << longText << false << true << false << true;
    QTest::newRow("cut at its own box") << longText << true << false << false << true;
    QTest::newRow("empty") << "" << true << true << false << false;
}

void TestReport::memoInBand()
{
    QFETCH(QString, text);
    QFETCH(bool, canGrow);
    QFETCH(bool, stretch);
    QFETCH(bool, bandGrows);
    QFETCH(bool, cut);

    const Layout layout = memoLayout(canGrow, stretch);
    // The second row is there for its marker, which shows where the first row's band ended.
    TableSource rows({{{"TEXT", text}}, {{"TEXT", "x"}}});
    ReportInput in;
    in.rows = &rows;
    const QList<Page> pages = layoutPages(layout, in);
    // Both bands must share the page, which has 210 - 2 x 6.35 = 197.3 mm of height, or the second
    // marker would say nothing about the first band. A longer sample text could break this.
    QCOMPARE(pages.size(), 1);

    const auto memos = itemsNamed(pages[0], "memo");
    const auto markers = itemsNamed(pages[0], "marker");
    QCOMPARE(memos.size(), 2);
    QCOMPARE(markers.size(), 2);
    const PlacedItem &memo = *memos[0];

    // The element below the memo keeps its place whatever the memo does.
    QCOMPARE(markers[0]->rect.top(), 20.0);

    const double lineHeight = metrics::lineHeight(memo.font);
    const double textBottom = memo.rect.top() + memo.lines.size() * lineHeight;
    // The marker stands 20 mm below the top of its band, so this is where the second band starts,
    // which is the height of the first: a marker at 50 mm means 30 mm.
    const double secondBand = markers[1]->rect.top() - 20.0;
    if (bandGrows) {
        QVERIFY(secondBand > 30.0);
        // A grown band ends with the last line of its memo, with no space added below it.
        QVERIFY(qAbs(secondBand - textBottom) < 0.01);
    } else {
        QCOMPARE(secondBand, 30.0);
    }

    // The lines of the whole text at the memo's width, without any limit of height, to compare the
    // printed ones with.
    const QStringList all = breakLines(memo.font, text, 60);
    if (cut) {
        QVERIFY(memo.lines.size() < all.size());
        // A stretching memo is cut at the band's bottom, 30 mm; the other at the bottom of its
        // box, 5 + 10 = 15 mm.
        const double limit = stretch ? 30.0 : 15.0;
        QVERIFY(textBottom <= limit + 0.01);
        // One more line would not have fitted, so the cut did not come too early.
        QVERIFY(textBottom + lineHeight > limit);
    } else {
        QCOMPARE(memo.lines.size(), all.size());
    }
    QCOMPARE(words(memo.text()), cut ? words(all.mid(0, memo.lines.size()).join(' ')) : words(text));
}

void TestReport::justifiedLinesAreFlushButTheLast()
{
    // Two paragraphs: the last line of each is left-aligned, the others fill the width.
    const QString text = QString("justificado ").repeated(14).trimmed() + "\n" +
                         QString("segundo parágrafo ").repeated(8).trimmed();
    // Band and memo may both grow, so no line is cut and the printed lines match the flags of
    // breakLines one for one.
    const Layout layout = memoLayout(true, true);
    TableSource rows({{{"TEXT", text}}});
    ReportInput in;
    in.rows = &rows;
    const QList<Page> pages = layoutPages(layout, in);
    const PlacedItem &memo = *pages[0].item("memo");
    QList<bool> last;
    const QStringList lines = breakLines(memo.font, text, 60, &last);
    QCOMPARE(memo.lines.size(), lines.size());
    // One flag per paragraph. With more than four lines, at least three are left to be justified,
    // so both branches of the loop run.
    QVERIFY(last.count(true) == 2 && lines.size() > 4);

    for (int i = 0; i < memo.lines.size(); ++i) {
        const PlacedLine &l = memo.lines[i];
        QCOMPARE(l.x, 10.0);
        if (last[i]) {
            QVERIFY2(l.words.isEmpty(), qPrintable(l.text));
            // The box ends at 10 + 60 = 70 mm. A last line keeps its natural width, and the sample
            // paragraphs leave it more than 1 mm short of the edge; a changed text must do so too.
            QVERIFY(l.x + metrics::width(memo.font, l.text) < 70.0 - 1.0);
            continue;
        }
        // A justified line is placed word by word, and needs two words at least to have a gap that
        // can be widened.
        QVERIFY(l.words.size() > 1);
        QCOMPARE(l.words.first().x, 10.0);
        const PlacedWord &end = l.words.last();
        // The last word starts where its own width brings it exactly to the right edge of the box,
        // so the widened gaps add up without drift.
        QVERIFY(qAbs(end.x + metrics::width(memo.font, end.text) - 70.0) < 0.01);
    }
}

void TestReport::autoSizeKeepsLeftOrCentre_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("anchor");  // "left" or "centre"
    QTest::addColumn<double>("at");       // mm in the band

    // `at` is the element's `left`: its left edge, or the centre axis for a centred one. Only
    // horizontal places are compared, so the height of a page header does not matter.
    QTest::newRow("holder caption, centred") << int(Document::CertificateFront) << "holder caption" << "centre" << 143.54;
    QTest::newRow("act line 1, centred") << int(Document::CertificateFront) << "rector's act, line 1" << "centre" << 58.74;
    QTest::newRow("copy label, left") << int(Document::CertificateFront) << "copy label" << "left" << 257.18;
    QTest::newRow("observations heading, left") << int(Document::CertificateBack) << "observations heading" << "left" << 162.45;
    QTest::newRow("sheet number, left") << int(Document::RegistryBookFront) << "sheet number" << "left" << 268.82;
}

void TestReport::autoSizeKeepsLeftOrCentre()
{
    QFETCH(int, document);
    QFETCH(QString, element);
    QFETCH(QString, anchor);
    QFETCH(double, at);

    const Fixture f;
    const QList<Page> pages = layoutPages(documentLayout(Document(document)), f.input());
    const PlacedItem *item = pages[0].item(element);
    QVERIFY(item);
    QCOMPARE(item->lines.size(), 1);
    QVERIFY(!item->text().isEmpty());
    const double textWidth = metrics::width(item->font, item->text());
    // The box has shrunk to the printed text, so its width is the text's advance.
    QVERIFY(qAbs(item->rect.width() - textWidth) < 0.01);
    const double measured = anchor == "left" ? item->rect.left() : item->rect.center().x();
    QVERIFY2(qAbs(measured - at) < 0.01, qPrintable(QString::number(measured)));
    // The text fills its box, so the line starts at the box's left edge even when centred: around
    // an axis at 143.54 mm, a text 40 mm wide starts at 123.54 mm.
    QVERIFY(qAbs(item->lines[0].x - item->rect.left()) < 0.01);
}

void TestReport::dataTextIsCutAtItsBox()
{
    Fixture f;
    QVariantHash row = candidate();
    // 160 characters, well over what the name's box can take.
    row["NOME_INTERESSADO"] = QString("NOME MUITO COMPRIDO ").repeated(8);
    row["SIGLA"] = "Campus Cidade Nova";
    TableSource rows({row});
    ReportInput in = f.input();
    in.rows = &rows;
    const Page page = layoutPages(listing(), in)[0];
    const PlacedItem &name = *page.item("name");
    QVERIFY(name.text().size() < row["NOME_INTERESSADO"].toString().size());
    // What is printed is the beginning of the name, cut off without dots or any other mark.
    QVERIFY(row["NOME_INTERESSADO"].toString().startsWith(name.text()));
    QVERIFY(metrics::width(name.font, name.text()) <= 76.99 + 0.01);
    // The first seven characters, "Campus ", are left out, so the listing shows the place alone.
    QCOMPARE(page.item("campus")->text(), QString("Cidade Nova"));
}

void TestReport::pagePerCandidate_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<QStringList>("registrations");  // the rows' NUM_INSCRICAO
    QTest::addColumn<int>("pages");

    const QStringList three{"A1", "B2", "C3"};
    // Counts on the values from 0 to RegistryBookBack being the documents with one page per row.
    // The front and back document, with two pages per row, comes after them and is left out.
    for (int d = 0; d <= int(Document::RegistryBookBack); ++d)
        QTest::newRow(qPrintable(documentLayout(Document(d)).name + ", three candidates")) << d << three << 3;
    // Same registration twice in a row: one group, but the band is too high to share a page.
    QTest::newRow("front, repeated registration") << int(Document::CertificateFront) << QStringList{"A1", "A1"} << 2;
    QTest::newRow("enrolment, repeated registration") << int(Document::EnrolmentDeclaration) << QStringList{"A1", "A1", "B2"} << 3;
}

void TestReport::pagePerCandidate()
{
    QFETCH(int, document);
    QFETCH(QStringList, registrations);
    QFETCH(int, pages);

    Fixture f(0);
    for (int i = 0; i < registrations.size(); ++i) {
        QVariantHash row = candidate(i + 1);
        // Only the registration is replaced. The name keeps its own number, so rows with the same
        // registration can still be told apart on the pages.
        row["NUM_INSCRICAO"] = registrations[i];
        f.rows.append(row);
    }
    const Layout layout = documentLayout(Document(document));
    const QList<Page> out = layoutPages(layout, f.input());
    QCOMPARE(out.size(), pages);

    // Rows in their order, one per page, each band below its page's header.
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out[i].number, i + 1);
        QString printed;
        for (const PlacedItem &item : out[i].items) {
            printed += item.text() + '\n';
            // The header's own texts are known by the start of their names. A header text with any
            // other name would be taken for one of the detail band and fail the check.
            if (item.kind == ItemKind::Text && layout.header.height > 0 && !item.name.startsWith("letterhead") &&
                !item.name.startsWith("sheet") && !item.name.startsWith("folder"))
                QVERIFY2(item.rect.top() >= layout.header.height, qPrintable(item.name));
        }
        // The word boundary keeps "silva 1" from matching "silva 10". Case is ignored because the
        // name hook prints small letters where the stored name has capitals.
        const QRegularExpression whose(QString("silva %1\\b").arg(i + 1), QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(printed.contains(whose), qPrintable(printed));
        if (layout.header.height > 0)
            QVERIFY(out[i].item("letterhead line 1"));
    }

    // A small band with the same break groups rows of one registration on one page.
    Layout small = memoLayout(true, true);
    // Three bands of 30 mm would fit on one page of 197.3 mm, so the second page can come only
    // from the change of registration.
    small.breakField = "NUM_INSCRICAO";
    TableSource rows({{{"NUM_INSCRICAO", "A1"}}, {{"NUM_INSCRICAO", "A1"}}, {{"NUM_INSCRICAO", "B2"}}});
    ReportInput in;
    in.rows = &rows;
    const QList<Page> grouped = layoutPages(small, in);
    QCOMPARE(grouped.size(), 2);
    QCOMPARE(itemsNamed(grouped[0], "marker").size(), 2);
}

void TestReport::headerAndPageNumberOnEveryPage()
{
    Fixture f(0);
    for (int i = 1; i <= 60; ++i) {
        QVariantHash row = candidate(i);
        row["SIGLA"] = "Campus Cidade Nova";
        f.rows.append(row);
    }
    ReportInput in = f.input();
    in.captions[caption::ListingCampus] = "<< TODAS AS UNIDADES >>";
    const QList<Page> pages = layoutPages(listing(), in);

    // 28.58 mm of header leave room for 27 detail bands of 6.09 mm on 197.3 mm.
    QCOMPARE(pages.size(), 3);
    // Not reset between pages: the count of rows goes on through the print, so page 2 starts at
    // 28.
    int sequence = 0;
    for (const Page &p : pages) {
        QCOMPARE(p.item("page number")->text(), QString::number(p.number));
        QCOMPARE(p.item("campus caption")->text(), QString("<< TODAS AS UNIDADES >>"));
        QCOMPARE(p.item("issue date")->text(), QString("14/11/2013"));
        const auto seqs = itemsNamed(p, "sequence");
        // 27 bands end at 28.58 + 27 x 6.09 = 193.01 mm, and one more would end at 199.1 mm, past
        // the 197.3 mm of the page. Two full pages take 54 of the 60 rows and leave 6 for the
        // third.
        QCOMPARE(seqs.size(), p.number < 3 ? 27 : 6);
        QVERIFY(seqs.first()->rect.top() >= 28.58 + 1.06 - 0.01);
        QVERIFY(seqs.last()->rect.bottom() <= p.setup.printableHeight());
        for (const PlacedItem *s : seqs)
            QCOMPARE(s->text(), QString::number(++sequence));
    }
}

// What a page shows, for comparing two layouts of it.
QStringList placed(const Page &page)
{
    // Holds the page number and each item's name, box and text. Fonts and the places of single
    // words are not in it, so a difference in those would go unnoticed.
    QStringList out{QString::number(page.number)};
    for (const PlacedItem &i : page.items)
        out << QString("%1 %2,%3 %4x%5 %6").arg(i.name).arg(i.rect.left()).arg(i.rect.top()).arg(i.rect.width())
                   .arg(i.rect.height()).arg(i.text());
    return out;
}

void TestReport::pagesLaidOutWhenAsked_data()
{
    QTest::addColumn<int>("kind");  // 0 listing, 1 growing memos without a break, 2 certificate fronts
    QTest::addColumn<int>("rows");
    QTest::newRow("listing") << 0 << 61;
    QTest::newRow("growing memos") << 1 << 40;
    QTest::newRow("certificate fronts") << 2 << 5;
    // The listing has a header, so it is also laid out when there is no row to print.
    QTest::newRow("no rows") << 0 << 0;
}

void TestReport::pagesLaidOutWhenAsked()
{
    QFETCH(int, kind);
    QFETCH(int, rows);
    Fixture f(0);
    for (int i = 0; i < rows; ++i) {
        // The text set below has 1, 38, 75, 112 and 29 words for the first five rows. 37 and 120
        // have no common factor, so the 40 rows of the memo case get 40 different lengths.
        QVariantHash row = candidate(i + 1);
        // Memos of one to twenty lines, so bands of many heights share pages.
        row["TEXT"] = QString("palavra ").repeated(1 + (i * 37) % 120).trimmed();
        f.rows.append(row);
    }
    const Layout layout = kind == 0 ? listing() : kind == 1 ? memoLayout(true, true) : certificateFront();
    // The same layout twice, once page by page on demand and once as a whole, each with an input
    // of its own over the same rows.
    const PagedReport report(layout, f.input());
    const QList<Page> all = layoutPages(layout, f.input());
    QCOMPARE(report.pageCount(), int(all.size()));
    // Several rows must make several pages, or the comparison below would prove little. A layout
    // with a header passes whatever its page count.
    QVERIFY(report.pageCount() > (rows > 1 ? 1 : 0) || layout.header.height > 0);

    // Any page asked alone, in any order, is the page of the whole run.
    for (int i = report.pageCount() - 1; i >= 0; --i)
        QCOMPARE(placed(report.page(i)), placed(all[i]));

    // Each page holds its bands one below the other, and the first band of
    // the next page would not have fitted below them.
    if (kind != 1)
        return;
    const double bottom = layout.page.printableHeight();
    for (int i = 0; i < all.size(); ++i) {
        const auto markers = itemsNamed(all[i], "marker");
        QVERIFY(!markers.isEmpty());
        const auto memos = itemsNamed(all[i], "memo");
        double used = 0;  // the bottom of the bands so far: a band is 30 mm or its memo's height
        for (int b = 0; b < markers.size(); ++b) {
            // The marker lies 20 mm below the top of its band, so the band must start exactly
            // where the one before it ended.
            QVERIFY(qAbs(markers[b]->rect.top() - 20 - used) < 0.01);
            // The marker's top plus 10 mm is the band's least height of 30 mm. In a band starting
            // at 0, a memo ending at 22 mm leaves the bottom at 30 mm, and one ending at 48 mm
            // moves it to 48 mm.
            used = qMax(memos[b]->rect.bottom(), markers[b]->rect.top() + 10);
        }
        QVERIFY(used <= bottom + 0.01);
        if (i + 1 < all.size()) {
            const PlacedItem *next = itemsNamed(all[i + 1], "memo").first();
            // This layout has no header, so the next page's first band starts at 0 and its bottom
            // is also its height.
            const double nextHeight = qMax(30.0, next->rect.bottom());
            QVERIFY2(used + nextHeight > bottom, qPrintable(QString("page %1").arg(i + 1)));
        }
    }
}

// Rows that say which of them were read.
class WatchedRows : public DataSource {
public:
    // The values are made up from field and row, so 10000 rows cost no memory.
    explicit WatchedRows(int count) : m_count(count) {}
    int rowCount() const override { return m_count; }
    QVariant value(int row, const QString &field) const override { return text(row, field); }
    QString text(int row, const QString &field) const override
    {
        // value() goes through here too, so either way of reading leaves its trace. rowCount()
        // leaves none, since the number of pages cannot be planned without it.
        read.insert(row);
        return field + QString::number(row);
    }
    mutable QSet<int> read;

private:
    int m_count;
};

void TestReport::rowPerPageReadsOnlyThePagesRows_data()
{
    QTest::addColumn<int>("document");
    // Indexed by the value of Document, so the names must keep its order and a document added to
    // the loop needs one here.
    const char *names[] = {"front", "back", "partial declaration", "enrolment declaration", "registry-book front",
                           "registry-book back", "front and back"};
    for (int d = 0; d <= int(Document::CertificateFrontAndBack); ++d)
        QTest::newRow(names[d]) << d;
}

// The six documents give each row a page of its own, so a long print is
// planned without reading its rows and each page reads its own row alone:
// rows read as they are needed are read only for the pages shown.
void TestReport::rowPerPageReadsOnlyThePagesRows()
{
    QFETCH(int, document);
    const WatchedRows rows(10000);
    ReportInput in;
    in.rows = &rows;
    const auto report = pagedDocument(Document(document), in);
    // The front and back document prints two pages for each row, so its 10000 rows make 20000
    // pages and the last page, index 19999, still belongs to row 9999.
    const int perRow = document == int(Document::CertificateFrontAndBack) ? 2 : 1;
    QCOMPARE(report->pageCount(), 10000 * perRow);
    // Must be checked before the first page is asked for, since laying out a page reads its row.
    QVERIFY2(rows.read.isEmpty(), qPrintable(QString("%1 rows read to plan").arg(rows.read.size())));
    const Page last = report->page(report->pageCount() - 1);
    QCOMPARE(last.number, 10000 * perRow);
    // The whole set is compared, so reading any other row for the last page, such as a neighbour
    // to look for a break, fails the test.
    QCOMPARE(rows.read, QSet<int>{9999});
    QCOMPARE(report->rowsOn(report->pageCount() - 1).firstRow, 9999);
    QVERIFY(!PagedReport::rowPerPage(listing()));  // the listing's rows share pages
}

void TestReport::fieldTexts_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("expected");

    const auto front = int(Document::CertificateFront), back = int(Document::CertificateBack);
    const auto book = int(Document::RegistryBookFront);
    QTest::newRow("front holder formatted") << front << "holder's name" << "Formatted maria da silva 1";
    QTest::newRow("partial holder formatted") << int(Document::PartialDeclaration) << "holder's name" << "Formatted maria da silva 1";
    QTest::newRow("book back graduate formatted") << int(Document::RegistryBookBack) << "graduate's name" << "Formatted maria da silva 1";
    // The registry book's front prints the name without the hook, unlike the three documents
    // above.
    QTest::newRow("book front name as stored") << book << "name" << "MARIA DA SILVA 1";
    QTest::newRow("act line 2 caption") << front << "rector's act, line 2" << "012, publicada no DOU";
    QTest::newRow("campus director") << front << "campus director's name" << "PAULO ROCHA";
    QTest::newRow("birth date short form") << book << "birth date" << "17/05/1990";
    QTest::newRow("sheet number caption") << book << "sheet number" << "12";
    // Without a number format the score has the source's own text form, with a decimal comma; the
    // format "000.0" would give 095.5.
    QTest::newRow("score default form") << back << "area 3 score" << "95,5";
    QTest::newRow("area name") << back << "area 5 name" << "Redação";
    QTest::newRow("observation of the source's row") << back << "observation" << "Certificação conforme a Portaria nº 144.";
    // The fixed text is printed before the caption's value, with both blanks after the colon kept.
    QTest::newRow("verification caption") << back << "verification caption"
                                          << "site para verificacao do certificado:  http://certificados.zelvaria.example";
}

void TestReport::fieldTexts()
{
    QFETCH(int, document);
    QFETCH(QString, element);
    QFETCH(QString, expected);

    const Fixture f;
    const QList<Page> pages = layoutPages(documentLayout(Document(document)), f.input());
    const PlacedItem *item = pages[0].item(element);
    QVERIFY(item);
    QCOMPARE(item->text(), expected);
}

void TestReport::numberFormat_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading zeros") << QVariant(95.5) << "095.5";
    QTest::newRow("one decimal added") << QVariant(612) << "612.0";
    // The rounding samples stay clear of an exact half such as 701.25, so the test does not settle
    // which way a half goes.
    QTest::newRow("rounded down") << QVariant(701.24) << "701.2";
    QTest::newRow("rounded up") << QVariant(701.26) << "701.3";
    // The zeros before the point are a least number of digits: a larger value is not cut.
    QTest::newRow("four digits") << QVariant(1000.0) << "1000.0";
    QTest::newRow("zero") << QVariant(0.0) << "000.0";
    // A missing score must print nothing, so that it cannot be taken for a real zero, which prints
    // 000.0.
    QTest::newRow("empty") << QVariant() << "";
    QTest::newRow("not a number") << QVariant("abc") << "";
}

void TestReport::numberFormat()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, "000.0"), expected);
}

void TestReport::letterheadWithoutHeadquarters()
{
    Fixture f;
    ReportInput in = f.input();
    TableSource none;
    // The source is still there but has no rows, as when the table is empty. It must live until
    // the page is laid out, since the input holds only its address.
    in.sources[source::Headquarters] = &none;
    const Page page = layoutPages(enrolmentDeclaration(), in)[0];
    QCOMPARE(page.item("letterhead line 1")->text(), QString("Serviço Público Federal"));
    QCOMPARE(page.item("letterhead line 5")->text(), QString("Coordenadoria de Registros Escolares"));
    for (const char *line : {"letterhead line 2", "letterhead line 3", "letterhead line 4"})
        QCOMPARE(page.item(line)->text(), QString());
    QVERIFY(page.item("emblem picture"));
}

void TestReport::readsDatasetRows()
{
    // Declared before the connection, so the folder with the database is removed only after the
    // connection is gone.
    QTemporaryDir dir;
    const DatabaseSettings settings = testing::freshDatabase(Dialect::Sqlite, dir);
    Connection connection(settings, "tst_report");
    const QString c = connection.name();
    const QString insert = "INSERT INTO ENEM_CERTIFICADO (NUM_INSCRICAO, ANO, CODUNIDADE, NOME_INTERESSADO, NOTA_1, "
                           "DT_NASC) VALUES (?, ?, ?, ?, ?, ?)";
    testing::exec(c, insert, {"100", "2012", 1, "ANA", 612.5, QDate(1990, 5, 17)});
    // Score and birth date are null, to see that they print as empty texts.
    testing::exec(c, insert, {"200", "2012", 1, "BIA", QVariant(), QVariant()});
    testing::exec(c, "INSERT INTO DOLM_UNIDADES (CODUNIDADE, SIGLA, NOME_DIRETOR_GERAL) VALUES (?, ?, ?)",
                  {1, "Campus Um", "DIRETOR UM"});
    testing::exec(c, "INSERT INTO DOLM_UNIDADES (CODUNIDADE, SIGLA, NOME_DIRETOR_GERAL) VALUES (?, ?, ?)",
                  {2, "Campus Dois", "DIRETOR DOIS"});

    Dataset certificates(c);
    // The constant column stands in for a join with the units table. The order makes ANA row 0 and
    // BIA row 1, which the checks below count on.
    certificates.setSql("SELECT NUM_INSCRICAO, ANO, NOME_INTERESSADO, NOTA_1, DT_NASC, 'Campus Cidade Nova' AS SIGLA "
                        "FROM ENEM_CERTIFICADO ORDER BY NUM_INSCRICAO");
    certificates.open();
    Dataset campus(c);
    campus.setSql("SELECT * FROM DOLM_UNIDADES ORDER BY CODUNIDADE");
    campus.open();
    // Moves to the second unit, so that a report reading the first row instead of the current one
    // would print DIRETOR UM and fail.
    campus.setCurrentRow(1);

    const DatasetSource rows(certificates), campusSource(campus);
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.text(0, "NOTA_1"), QString("612,5"));
    QCOMPARE(rows.text(0, "DT_NASC"), QString("17/05/1990"));
    QCOMPARE(rows.text(1, "NOTA_1"), QString());
    QCOMPARE(rows.text(0, "NO_SUCH_FIELD"), QString());
    QCOMPARE(campusSource.currentRow(), 1);

    // The listing over the dataset; the front reads the campus at its current row.
    ReportInput in;
    in.rows = &rows;
    in.sources = {{source::Campus, &campusSource}};
    const QList<Page> listed = layoutPages(listing(), in);
    // The same score that the source gives as "612,5": the listing's number format starts from the
    // value and writes a point.
    QCOMPARE(itemsNamed(listed[0], "score 1")[0]->text(), QString("612.5"));
    QCOMPARE(itemsNamed(listed[0], "score 1")[1]->text(), QString());
    QCOMPARE(itemsNamed(listed[0], "name")[1]->text(), QString("BIA"));
    const QList<Page> fronts = layoutPages(certificateFront(), in);
    QCOMPARE(fronts.size(), 2);
    for (const Page &p : fronts)
        QCOMPARE(p.item("campus director's name")->text(), QString("DIRETOR DOIS"));

    // The source keeps no copy of the rows but follows its dataset, so closing the dataset leaves
    // it empty. A report must therefore be done with its pages before that.
    certificates.close();
    QCOMPARE(rows.rowCount(), 0);
}

void TestReport::emblemKeepsItsProportions()
{
    const QImage emblem(EmblemResource);
    // Pins the size of the picture, because the proportions checked below are worked out from it.
    QCOMPARE(emblem.size(), QSize(1804, 1029));
    const Fixture f;
    const QList<Page> pages = layoutPages(registryBookBack(), f.input());
    const PlacedItem *pic = pages[0].item("emblem picture");
    QVERIFY(pic);
    QCOMPARE(pic->rect.topLeft(), QPointF(4.23, 5.03));
    // The box is wider than the picture's proportions: the height fills it.
    QVERIFY(qAbs(pic->rect.height() - 20.64) < 0.001);
    // At 20.64 mm high, the picture is 20.64 x 1804 / 1029 = 36.19 mm wide.
    QVERIFY(qAbs(pic->rect.width() / pic->rect.height() - 1804.0 / 1029.0) < 0.001);
}

// --- the PDF read back ------------------------------------------------------

void TestReport::pdfPlacesEveryText_data()
{
    QTest::addColumn<int>("document");
    for (int d = 0; d <= int(Document::RegistryBookBack); ++d)
        QTest::newRow(qPrintable(documentLayout(Document(d)).name)) << d;
}

void TestReport::pdfPlacesEveryText()
{
    SKIP_WITHOUT_LINUX_READERS();
    QFETCH(int, document);
    const Fixture f;
    const Layout layout = documentLayout(Document(document));
    const QList<Page> pages = layoutPages(layout, f.input());
    const QString pdf = m_dir.filePath(layout.name + ".pdf");
    QVERIFY(writePdf(pages, pdf));
    const QList<PdfWord> found = pdfWords(pdf);
    QVERIFY(!found.isEmpty());

    int checked = 0;
    // The fixture has one candidate and these documents take one page per row, so the first page
    // is the whole print.
    for (const PlacedItem &item : pages[0].items) {
        if (item.kind != ItemKind::Text)
            continue;
        for (const PlacedLine &line : item.lines) {
            if (line.text.trimmed().isEmpty())
                continue;
            // Every line starts at its place on the paper ...
            const QString first = firstWord(line.text);
            const PdfWord *w = wordAt(found, 1, first, lineStart(item, line));
            QVERIFY2(w, qPrintable(item.name + ": " + first));
            const QPointF expected = lineStart(item, line);
            QVERIFY2(qAbs(w->mm.left() - expected.x()) <= Tolerance && qAbs(w->mm.top() - expected.y()) <= Tolerance,
                     qPrintable(QString("%1 at %2,%3 instead of %4,%5").arg(item.name).arg(w->mm.left())
                                    .arg(w->mm.top()).arg(expected.x()).arg(expected.y())));
            // ... and a justified one ends at the box's right edge.
            if (!line.words.isEmpty()) {
                // Collects the words that pdftotext put on the same line. Line numbers run on
                // through the document, so the page need not be compared. The last word is checked
                // before its right edge, which shows that no neighbouring text was joined to the
                // line.
                QList<PdfWord> same;
                for (const PdfWord &o : found) {
                    if (o.line == w->line)
                        same << o;
                }
                QCOMPARE(same.last().text, lastWord(line.text));
                QVERIFY2(qAbs(same.last().mm.right() - (item.rect.right() + Margin)) <= Tolerance,
                         qPrintable(item.name + ": " + line.text));
            }
            ++checked;
        }
    }
    // Keeps the test from passing on a page where nearly all texts were empty and skipped.
    QVERIFY(checked > 5);

    // The texts read back complete, word for word, in reading order.
    QStringList onPage;
    for (const PdfWord &w : found)
        onPage << w.text;
    const QString all = onPage.join(' ');
    // Equal to the row the fixture printed, since both are candidate number 1.
    const QVariantHash row = candidate();
    for (const char *memoField : {"TEXTO", "DECLARACAO", "DECLARACAO_MATRICULA", "FRENTE_LIVRO_REGISTRO",
                                  "VERSO_LIVRO_REGISTRO"}) {
        // A document prints only some of these texts; those its detail band does not name are
        // passed over.
        bool used = false;
        for (const Element &e : layout.detail.elements)
            used = used || e.content.field == memoField;
        if (used)
            QVERIFY2(all.contains(words(row[memoField].toString())), memoField);
    }
}

void TestReport::pdfRulesWhereTheTablesPutThem_data()
{
    QTest::addColumn<int>("document");
    QTest::addColumn<QString>("rule");
    const int back = int(Document::CertificateBack);
    QTest::newRow("front rector rule") << int(Document::CertificateFront) << "rector signature rule";
    QTest::newRow("front holder rule") << int(Document::CertificateFront) << "holder signature rule";
    QTest::newRow("back vertical after area") << back << "vertical rule after the area column";
    QTest::newRow("back vertical after score") << back << "vertical rule after the score column";
    QTest::newRow("back under heading") << back << "horizontal rule under the heading";
    QTest::newRow("back under area 4") << back << "horizontal rule under area 4";
    QTest::newRow("book front row 3") << int(Document::RegistryBookFront) << "row 3 signature rule";
    QTest::newRow("book back graduate") << int(Document::RegistryBookBack) << "graduate signature rule";
}

void TestReport::pdfRulesWhereTheTablesPutThem()
{
    SKIP_WITHOUT_LINUX_READERS();
    QFETCH(int, document);
    QFETCH(QString, rule);
    const Fixture f;
    const Layout layout = documentLayout(Document(document));
    const QList<Page> pages = layoutPages(layout, f.input());
    // The suffix keeps this file apart from the one pdfPlacesEveryText writes for the same
    // document.
    const QString pdf = m_dir.filePath(layout.name + "-rules.pdf");
    QVERIFY(writePdf(pages, pdf));

    const Element *e = nullptr;
    for (const Element &el : layout.detail.elements)
        e = el.name == rule ? &el : e;
    QVERIFY(e);
    const int dpi = 300;
    const QImage img = renderPage(pdf, 1, dpi);
    QVERIFY(!img.isNull());
    // The detail band starts below the header, and the image shows the whole paper, so header
    // height and margin are added to the element's place in its band.
    const double top = layout.header.height + e->top + Margin, left = e->left + Margin;
    // The ink starts at the element's place and is 0.75 points thick, about 0.26 mm or three
    // pixels at 300 dpi. Probing half a thickness in hits its middle.
    const double half = pointsToMm(RuleWidthPt) / 2;
    const double beside = 0.5;  // mm off the rule, where the paper is white
    if (e->kind == ElementKind::HorizontalRule) {
        // Near both ends and in the middle, to show that the rule runs its whole length; the
        // points just past its ends must be white.
        for (double x : {left + 1, left + e->width / 2, left + e->width - 1}) {
            QVERIFY2(darkAt(img, x, top + half, dpi), qPrintable(QString("no ink at x %1").arg(x)));
            QVERIFY(!darkAt(img, x, top - beside, dpi));
            QVERIFY(!darkAt(img, x, top + beside, dpi));
        }
        QVERIFY(!darkAt(img, left - beside, top + half, dpi));
        QVERIFY(!darkAt(img, left + e->width + beside, top + half, dpi));
    } else {
        // Starts 20 mm in from the ends, so a vertical rule tested here must be longer than that.
        // The three heights must also stay clear of crossing rules, whose ink would fail the
        // checks beside it.
        for (double y : {top + 20, top + e->height / 2, top + e->height - 20}) {
            QVERIFY(darkAt(img, left + half, y, dpi));
            QVERIFY(!darkAt(img, left - beside, y, dpi));
            QVERIFY(!darkAt(img, left + beside, y, dpi));
        }
    }
}

void TestReport::pdfFontsEmbedded()
{
    SKIP_WITHOUT_LINUX_READERS();
    const Fixture f;
    const QString pdf = m_dir.filePath("fonts.pdf");
    QList<Page> pages = layoutPages(registryBookFront(), f.input());
    QVERIFY(writePdf(pages, pdf));
    // The first two lines of the output are the column headings and the dashes below them.
    const QStringList lines = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!lines.isEmpty());
    QStringList families;
    for (const QString &l : lines) {
        const QStringList cols = l.simplified().split(' ');
        // An embedded subset has a tag before its name, as in ABCDEF+LiberationSans; the part
        // after the plus is the font. A name without a plus is taken whole.
        families << cols.first().section('+', -1);
        // Columns: name type encoding emb sub uni ...
        const int emb = cols.size() - 5;
        QVERIFY2(cols.value(emb) == "yes", qPrintable(l));
        QVERIFY2(cols.value(emb + 2) == "yes", qPrintable(l));  // a Unicode map: text extracts as written
    }
    const QString joined = families.join(',');
    QVERIFY2(joined.contains("LiberationSans"), qPrintable(joined));
    QVERIFY2(joined.contains("Tahoma"), qPrintable(joined));

    // No ligature glyphs: words with fi/fl come back as written.
    const QString text = run("pdftotext", {"-layout", pdf, "-"}).simplified();
    QVERIFY(text.contains("verificados e registrados neste livro oficial"));
    QVERIFY(text.contains("Serviço Público Federal"));
}

void TestReport::pdfUnwritablePath()
{
    const Fixture f;
    QString error;
    // The folder does not exist, so the file cannot be opened and writePdf returns before it
    // paints anything.
    QVERIFY(!writePdf(layoutPages(certificateFront(), f.input()), "/nonexistent/dir/out.pdf", &error));
    QVERIFY(!error.isEmpty());
}

// --- the preview ------------------------------------------------------------

void TestReport::previewOpensAtActualSize()
{
    const Fixture f;
    PrintPreviewDialog dialog(previewRequest(certificateFront(), f.input()));
    // The state is read without showing the dialog, so this test needs no window on the screen.
    QVERIFY(dialog.windowState() & Qt::WindowMaximized);
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.previewWidget()->zoomMode(), PreviewPages::CustomZoom);
    QCOMPARE(dialog.previewWidget()->zoomFactor(), 1.0);
    QCOMPARE(dialog.savePdfAction()->text(), QString("Salvar PDF"));
}

void TestReport::previewPaintsThePagesInSight()
{
    const Fixture f(300);
    PrintPreviewDialog dialog(previewRequest(certificateBack(), f.input()));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PreviewPages *pages = dialog.previewWidget();
    // Painting happens in the event loop after the window is exposed, so the count is waited for.
    QTRY_VERIFY(pages->paintedPages() > 0);
    QCOMPARE(pages->pageCount(), 300);
    QCOMPARE(dialog.pageText(), QString("1 / 300"));
    // Only what the screen shows is laid out and painted, at the start and at the end.
    const int fewPages = 2 + pages->height() / 300;
    QVERIFY2(pages->paintedPages() <= fewPages, qPrintable(QString::number(pages->paintedPages())));

    const struct {
        const char *button;
        QString shown;
    } steps[] = {{">", "2 / 300"}, {">|", "300 / 300"}, {"<", "299 / 300"}, {"|<", "1 / 300"}};
    const auto *painted = new PaintCounter(pages->viewport());
    for (const auto &step : steps) {
        QAction *action = nullptr;
        // The buttons are found by their text, so a changed label has to be changed in the steps
        // too.
        for (QAction *a : dialog.findChildren<QAction *>())
            action = a->text() == QLatin1String(step.button) ? a : action;
        QVERIFY(action);
        // Both counts are taken before the button is triggered, since the repaint may come at once
        // or later from the event loop.
        const int before = pages->paintedPages(), paintsBefore = painted->paints;
        action->trigger();
        QCOMPARE(dialog.pageText(), step.shown);
        QCOMPARE(pages->currentPage(), step.shown.section(' ', 0, 0).toInt());
        QTRY_VERIFY(painted->paints > paintsBefore);  // the pages now in sight are on screen
        QVERIFY2(pages->paintedPages() - before <= fewPages, step.button);
    }
    // The far end was painted when it came in sight, the pages between never.
    QVERIFY2(pages->paintedPages() <= 4 * fewPages, qPrintable(QString::number(pages->paintedPages())));

    // Zoomed to the whole page, the page in sight stays the same.
    pages->setCurrentPage(300);
    pages->setZoomMode(PreviewPages::FitInView);
    QVERIFY(pages->zoomFactor() < 1.0);
    QCOMPARE(dialog.pageText(), QString("300 / 300"));
}

void TestReport::previewSavesWholePrint_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
    QTest::newRow("unwritable folder") << true;
}

void TestReport::previewSavesWholePrint()
{
    SKIP_WITHOUT_LINUX_READERS();
    QFETCH(bool, chosen);
    ScriptedPrompter *prompter = ScriptedPrompter::installNew();
    // The column `chosen` is true here as in the first row, so the row's name tells the two apart.
    const bool unwritable = QByteArray(QTest::currentDataTag()) == "unwritable folder";
    const QString path = unwritable ? QString("/nonexistent/dir/saved.pdf")
                                    : m_dir.filePath(QString("saved-%1.pdf").arg(chosen));
    // With no answer waiting, the scripted save dialog counts as cancelled.
    if (chosen)
        prompter->fileAnswers.enqueue(path);

    const Fixture f(3);
    const PreviewRequest request = previewRequest(certificateBack(), f.input());
    QCOMPARE(request.jobName, QString("Report"));
    PrintPreviewDialog dialog(request);
    dialog.savePdfAction()->trigger();

    // The save dialog comes first in all three cases; what follows depends on the answer and on
    // the file.
    QCOMPARE(prompter->shown.first().kind, QString("save"));
    QCOMPARE(QFile::exists(path), chosen && !unwritable);
    if (unwritable) {
        QCOMPARE(prompter->shown.size(), 2);
        QCOMPARE(prompter->shown[1].kind, QString("error"));
        // Only the start is compared: the reason after the path comes from the system and its
        // wording may differ.
        QVERIFY2(prompter->shown[1].text.startsWith("Não foi possível gravar o arquivo PDF:\r\n" + path + "\r\n"),
                 qPrintable(prompter->shown[1].text));
        return;
    }
    QCOMPARE(prompter->shown.size(), chosen ? 2 : 1);  // the save dialog, and the box naming the file
    if (!chosen)
        return;
    QCOMPARE(prompter->shown[1].text, "O ARQUIVO: " + path + " FOI CRIADO COM SUCESSO.\r\n3 PÁGINAS.");
    const QString info = run("pdfinfo", {path});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    // 297 x 210 mm are 841.9 x 595.3 points, stated here in whole points.
    QVERIFY(info.contains(QRegularExpression("Page size:\\s+842 x 595 pts")));
    QVERIFY(info.contains(QRegularExpression("Title:\\s+Report")));
    QStringList names;
    for (const PdfWord &w : pdfWords(path))
        names << w.text;
    // The heading is printed once per page, so three of them show that each page has its contents.
    QCOMPARE(names.count("Observações:"), 3);
}

// The printer gets the pages of its range, each word where the PDF file has it.
void TestReport::previewPrintsTheChosenPages()
{
    SKIP_WITHOUT_LINUX_READERS();
    const Fixture f(4);
    const PreviewRequest request = previewRequest(certificateFront(), f.input());
    const QString saved = m_dir.filePath("whole.pdf"), printed = m_dir.filePath("printed.pdf");
    QVERIFY(request.writePdf(saved, nullptr, {}));
    {
        // The block ends the printer's life before the file is read back, when it is written
        // whole.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        request.setupPrinter(&printer);
        QPageRanges ranges;
        ranges.addRange(2, 3);
        printer.setPageRanges(ranges);
        QList<int> pagesPrinted;
        QVERIFY(request.print(&printer, &pagesPrinted));
        // The numbers are those in the whole print, not the places in the printed file.
        QCOMPARE(pagesPrinted, (QList<int>{2, 3}));
    }
    const QList<PdfWord> whole = pdfWords(saved), chosen = pdfWords(printed);
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(chosen.last().page, 2);
    for (int page = 1; page <= 2; ++page) {
        QList<PdfWord> onPrinted, onSaved;
        for (const PdfWord &w : chosen) {
            if (w.page == page)
                onPrinted << w;
        }
        for (const PdfWord &w : whole) {
            // Printing started at page 2, so page 1 of the printed file is page 2 of the saved
            // one.
            if (w.page == page + 1)
                onSaved << w;
        }
        // Compared first, because the loop below uses one index for both lists.
        QCOMPARE(onPrinted.size(), onSaved.size());
        QStringList texts;
        for (int i = 0; i < onPrinted.size(); ++i) {
            const PdfWord &p = onPrinted[i], &s = onSaved[i];
            QCOMPARE(p.text, s.text);
            // Closer than Tolerance, because both files come from the same layout and the same
            // drawing and may differ only by the rounding of each device.
            QVERIFY2(QLineF(p.mm.topLeft(), s.mm.topLeft()).length() < 0.05, qPrintable(p.text));
            texts << p.text;
        }
        // The certificate's text names the holder in capitals, as stored, which shows that the
        // right candidates were printed: SILVA 2 on the first page and SILVA 3 on the second.
        QVERIFY(texts.join(' ').contains(QString("SILVA %1").arg(page + 1)));
    }
}

// Makes the main function with a QApplication, which the preview's widgets need. The .moc file is
// included after it because the class with Q_OBJECT stands in this source file and not in a
// header.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
