/*
 * Builds the fixed layouts of the printed documents, and the paged document that lays one of them
 * out over a set of rows. Small helpers make contents, then elements placed by left, top, width
 * and height in millimetres; each document function puts these into the bands of a Layout that it
 * returns by value. A layout holds no data, only field, caption and source names, which are looked
 * up when a page is made from the ReportInput. pagedDocument() is where layout and input meet: it
 * wraps one layout in a PagedReport, or for front and back together uses a class that alternates
 * two layouts row by row.
 */
#include "documents.h"

#include <QtGlobal>

// The emblem is compiled into this static library; its resources register
// only when asked to.
static void registerReportResources()
{
    // The initialiser of a local static runs once, on the first call, even when several threads
    // arrive together, so letterhead() may call this for each header it builds.
    static const bool done = [] {
        // Q_INIT_RESOURCE declares a function that it expects in the global namespace, which is
        // why this helper stands before and outside vellacor::report; moved inside, it would not
        // link. The argument has to match the base name of the resource collection.
        Q_INIT_RESOURCE(report);
        return true;
    }();
    // The variable exists for its initialiser alone; this keeps the compiler from warning that it
    // is unused.
    Q_UNUSED(done);
}

namespace vellacor::report {

namespace {

// Column that documentOf() sets as the break field of each layout it makes. listing() does not go
// through documentOf() and leaves its break field unset.
const QString BreakField = QStringLiteral("NUM_INSCRICAO");

FontSpec arial(double points, bool bold = false)
{
    return {QStringLiteral("Arial"), points, bold};
}

FontSpec tahoma(double points, bool bold = false)
{
    return {QStringLiteral("Tahoma"), points, bold};
}

// The string literals passed here become QString by Qt's implicit conversion, which reads them as
// UTF-8; with the file stored in another encoding, the accented captions would print garbled.
Content fixed(const QString &text)
{
    Content c;
    c.kind = ContentKind::Fixed;
    c.text = text;
    return c;
}

// Leaves the source name at its default; a column of a named source, such as the campus or the
// letterhead's record, needs the overload with two arguments.
Content field(const QString &name)
{
    Content c;
    c.kind = ContentKind::Field;
    c.field = name;
    return c;
}

// The source comes first, then the column. Both are strings, so swapped arguments compile without
// complaint and the lookup goes to the wrong place.
Content field(const QString &sourceName, const QString &name)
{
    Content c = field(name);
    c.source = sourceName;
    return c;
}

// The name is a key to a value supplied at print time, not the text itself. `before` goes into the
// same member that holds the whole text of a fixed content; here it is a lead-in, as with the
// verification address on the certificate back.
Content captioned(const QString &name, const QString &before = {})
{
    Content c;
    c.kind = ContentKind::Caption;
    c.caption = name;
    c.text = before;
    return c;
}

// For contents that need nothing beyond their kind: the page number, today's date and the row
// sequence of the listing.
Content ofKind(ContentKind kind)
{
    Content c;
    c.kind = kind;
    return c;
}

// Common maker of the text elements; label(), dataText() and memo() differ in the kind they pass.
// With a width of AutoSize and centred alignment, `left` is the axis the text is centred on rather
// than its left edge: the rector's act on the certificate front stands at 58.74, the middle of the
// signature rule above it (20.11 + 77.26 / 2).
Element text(ElementKind kind, const QString &name, double left, double top, double width, double height,
             const FontSpec &font, Align align, const Content &content)
{
    Element e;
    e.kind = kind;
    e.name = name;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    e.font = font;
    e.align = align;
    e.content = content;
    return e;
}

Element label(const QString &name, double left, double top, double width, double height, const FontSpec &font,
              Align align, const Content &content)
{
    return text(ElementKind::Label, name, left, top, width, height, font, align, content);
}

Element dataText(const QString &name, double left, double top, double width, double height, const FontSpec &font,
                 Align align, const Content &content)
{
    return text(ElementKind::DataText, name, left, top, width, height, font, align, content);
}

// A memo that grows downward with its text (`stretch`) or keeps its box.
Element memo(const QString &name, double left, double top, double width, double height, const FontSpec &font,
             Align align, const Content &content, bool stretch)
{
    Element e = text(ElementKind::Memo, name, left, top, width, height, font, align, content);
    // A memo wraps whether or not it stretches; `stretch` decides only whether its height may
    // follow the text.
    e.wordWrap = true;
    e.stretch = stretch;
    return e;
}

// Sets place and size only; font, alignment and content keep their defaults, and callers that need
// a content, such as qrCode() and picture(), fill it in afterwards.
Element graphic(ElementKind kind, const QString &name, double left, double top, double width, double height)
{
    Element e;
    e.kind = kind;
    e.name = name;
    e.left = left;
    e.top = top;
    e.width = width;
    e.height = height;
    return e;
}

// A QR code of the value, `width` millimetres square with its quiet zone.
Element qrCode(const QString &name, double left, double top, double width, const Content &content)
{
    Element e = graphic(ElementKind::QrCode, name, left, top, width, width);
    e.content = content;
    return e;
}

// A rule is an element without thickness: the height is 0 here, and the width is 0 in
// verticalRule(). The last argument is therefore a width here but a height there.
Element horizontalRule(const QString &name, double left, double top, double width)
{
    return graphic(ElementKind::HorizontalRule, name, left, top, width, 0);
}

Element verticalRule(const QString &name, double left, double top, double height)
{
    return graphic(ElementKind::VerticalRule, name, left, top, 0, height);
}

Element frame(const QString &name, double left, double top, double width, double height)
{
    return graphic(ElementKind::Rectangle, name, left, top, width, height);
}

Element picture(const QString &name, double left, double top, double width, double height, const QString &path)
{
    Element e = graphic(ElementKind::Picture, name, left, top, width, height);
    // Only the path is set; the content's kind stays at its default, as the element kind already
    // says that this is a picture.
    e.content.picture = path;
    return e;
}

// Common start of the documents made for a candidate. `grows` concerns the detail band as a whole
// and is separate from the stretch of a memo inside it: the certificate back has stretching memos
// in a band of fixed height. The page setup is left at its default, on which FrontAndBack relies.
Layout documentOf(const QString &name, const Band &header, double detailHeight, bool grows)
{
    Layout l;
    l.name = name;
    l.header = header;
    l.detail.height = detailHeight;
    l.detail.canGrow = grows;
    l.breakField = BreakField;
    return l;
}

// The page header of the enrolment declaration and the registry-book pages.
Band letterhead()
{
    // Has to happen before a page with the emblem is drawn, or its resource path would lead to
    // nothing. Doing it while the header is built covers each layout that shows the emblem.
    registerReportResources();
    const FontSpec font = tahoma(8, true);
    const QString &hq = source::Headquarters;
    Band b;
    // The band must hold the emblem, which ends at 5.03 + 20.64 = 25.67. The text lines start at
    // 41.27, exactly where the emblem's box ends (4.23 + 37.04), so moving or widening the picture
    // means moving them too.
    b.height = 26.72;
    b.elements = {
        picture("emblem picture", 4.23, 5.03, 37.04, 20.64, EmblemResource),
        label("letterhead line 1", 41.27, 5.03, 241.04, 3.43, font, Align::Centre, fixed("Serviço Público Federal")),
        dataText("letterhead line 2", 41.27, 9.53, 241.04, 3.44, font, Align::Centre, field(hq, "NOMEMINISTERIO")),
        dataText("letterhead line 3", 41.27, 13.76, 241.04, 3.44, font, Align::Centre, field(hq, "NOMESECRETARIA")),
        dataText("letterhead line 4", 41.27, 17.99, 241.04, 3.44, font, Align::Centre, field(hq, "NOME")),
        label("letterhead line 5", 41.27, 22.49, 241.04, 3.44, font, Align::Centre,
              fixed("Coordenadoria de Registros Escolares")),
    };
    return b;
}

} // namespace

// The certificate's front has no page header, so its detail positions count from the top of the
// printed area. Most values are columns of the rows, while the campus director's three lines come
// from the campus source and the rector's act from two captions, because it is split over two
// lines before printing.
Layout certificateFront()
{
    Layout l = documentOf(QStringLiteral("ppReportFrente"), Band(), 190.76, true);
    const QString &campus = source::Campus;
    // Each signature rule shares its left and width with the boxes under it (20.11 and 77.26 for
    // the rector), which keeps the centred names below their rule. The auto-sized captions use the
    // middle instead: 143.54 for the holder, from 90.22 + 106.63 / 2. Moving a signature means
    // changing both kinds of position.
    l.detail.elements = {
        dataText("copy label", 257.18, 16.14, AutoSize, 3.97, arial(10), Align::Left, field("VIA")),
        memo("certificate text", 20.11, 64.03, 246.59, 49.74, arial(20), Align::Justify, field("TEXTO"), true),
        dataText("issue place and date", 102.92, 120.92, AutoSize, 5.71, arial(14), Align::Left, field("DATA_")),
        horizontalRule("rector signature rule", 20.11, 143.40, 77.26),
        horizontalRule("director signature rule", 189.97, 143.40, 77.26),
        dataText("rector's name", 20.11, 144.46, 77.26, 5.56, arial(12), Align::Centre, field("NOME_REITOR_")),
        dataText("campus director's name", 189.97, 144.46, 77.26, 5.56, arial(12), Align::Centre,
                 field(campus, "NOME_DIRETOR_GERAL")),
        dataText("rector's title", 20.11, 150.28, 77.26, 3.97, arial(10), Align::Centre, field("TIPO_REITOR_")),
        dataText("campus director's position", 189.97, 150.28, 77.26, 3.97, arial(10), Align::Centre,
                 field(campus, "CARGO_DIRECAO")),
        label("rector's act, line 1", 58.74, 154.52, AutoSize, 4.02, arial(10), Align::Centre,
              captioned(caption::ActLine1)),
        dataText("campus director's act", 189.97, 154.52, 77.26, 3.97, arial(10), Align::Centre,
                 field(campus, "PORTARIA_DIRETOR_GERAL")),
        label("rector's act, line 2", 58.74, 158.75, AutoSize, 4.02, arial(10), Align::Centre,
              captioned(caption::ActLine2)),
        horizontalRule("holder signature rule", 90.22, 173.04, 106.63),
        dataText("holder's name", 64.03, 175.16, 158.75, 4.76, arial(12), Align::Centre, field("NOME_INTERESSADO"))
            .withHook(hook::FormattedName),
        label("holder caption", 143.54, 180.71, AutoSize, 3.97, arial(10), Align::Centre,
              fixed("Titular do Certificado")),
    };
    return l;
}

// The left half is a framed table of five areas with year, score and result; the right half holds
// the registry annotation, the registry office's signature, the verification code and the
// observations. The band does not grow, so the table's rules and the texts between them keep the
// places given here.
Layout certificateBack()
{
    Layout l = documentOf(QStringLiteral("ppReportVerso"), Band(), 177.80, false);
    QList<Element> &e = l.detail.elements;
    // `e` refers to the list inside the layout, and this assignment replaces its whole content, so
    // it has to come before the appends below.
    e = {
        frame("frame", 2.65, 6.62, 157.96, 164.31),
        verticalRule("vertical rule after the area column", 81.23, 6.62, 164.04),
        verticalRule("vertical rule after the year column", 107.42, 6.61, 164.04),
        verticalRule("vertical rule after the score column", 133.88, 6.61, 164.04),
        horizontalRule("horizontal rule under the heading", 2.91, 23.28, 157.69),
        horizontalRule("horizontal rule under area 1", 2.91, 53.18, 157.69),
        horizontalRule("horizontal rule under area 2", 2.91, 82.55, 157.69),
        horizontalRule("horizontal rule under area 3", 2.91, 111.92, 157.69),
        horizontalRule("horizontal rule under area 4", 2.91, 141.29, 157.69),
    };

    const FontSpec heading = arial(12, true);
    e << label("heading areas", 3.70, 7.67, 76.99, 10.32, heading, Align::Centre,
               fixed("Áreas de Conhecimento (Componentes Curriculares)")).wrapped()
      << label("heading year", 82.02, 7.67, 24.87, 15.35, heading, Align::Centre, fixed("Ano de Realização/ Exame"))
             .wrapped()
      << label("heading score", 108.48, 7.67, 24.87, 15.35, heading, Align::Centre, fixed("Pontuação Obtida"))
             .wrapped()
      << label("heading result", 134.67, 7.67, 24.87, 15.35, heading, Align::Centre, fixed("Resultado")).wrapped();

    // Tops of the area names, each a little under the rule that opens its row: 53.98 follows the
    // rule at 53.18. The second array puts the one-line values near the middle of the row, as
    // 66.15 lies between 53.18 and 82.55. Both arrays go with the rules above and must change
    // along with them.
    const double memoTops[] = {24.61, 53.98, 83.34, 112.71, 142.08};
    const double textTops[] = {36.51, 66.15, 94.72, 124.35, 153.46};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        const double top = textTops[i];
        // The name does not stretch, so a long one cannot run into the next row. The box height is
        // what fits between the rules: in row 2, 53.98 + 28.05 = 82.03, just above the rule at
        // 82.55. Row 1 starts lower under its rule, hence its smaller height. Index 0 reads
        // DES_AREA_1, ANO_1, NOTA_1 and RESULTADO_1.
        e << memo("area " + n + " name", 3.97, memoTops[i], 76.47, i == 0 ? 27.94 : 28.05, arial(10), Align::Left,
                  field(source::Institution, "DES_AREA_" + n), false)
          << dataText("area " + n + " year", 82.02, top, 24.87, i == 0 ? 4.02 : 3.97, arial(10), Align::Centre,
                      field("ANO_" + n))
          << dataText("area " + n + " score", 108.48, top, 24.87, 4.02, arial(10), Align::Centre, field("NOTA_" + n))
          << dataText("area " + n + " result", 134.67, top, 24.87, 3.97, arial(10), Align::Centre,
                      field("RESULTADO_" + n));
    }

    const QString &campus = source::Campus;
    // The code and the QR code have to fit between the act, which ends at 61.12 + 3.17 = 64.29,
    // and the observations heading at 99.75. The QR code takes 66.5 to 94.5. The code line sizes
    // itself from 162.45 and has 92.55 before it would reach the QR code at 255.0.
    e << memo("registry annotation", 182.56, 25.93, 78.85, 20.11, arial(10), Align::Left, field("REGISTROS"), true)
      << horizontalRule("registry office signature rule", 182.56, 52.39, 78.85)
      << dataText("registry office head's name", 173.57, 53.98, 95.25, 3.17, arial(8), Align::Centre,
                  field(campus, "NOME_COORDENADOR_REG_ACAD"))
      << label("registry office head's position", 167.75, 57.41, 108.22, 3.44, arial(8), Align::Centre,
               captioned(caption::RegistryHeadPosition)).wrapped()
      << dataText("registry office head's act", 173.57, 61.12, 94.99, 3.17, arial(8), Align::Centre,
                  field(campus, "PORTARIA_COORDENADOR_REG_ACAD"))
      << label("observations heading", 162.45, 99.75, AutoSize, 6.65, arial(16, true), Align::Left,
               fixed("Observações:"))
      << memo("observation", 162.45, 112.45, 120.39, 54.50, arial(10), Align::Left,
              field(source::Observations, "OBSERVACOES"), true)
      << label("verification caption", 2.91, 173.30, AutoSize, 4.02, arial(10), Align::Left,
               captioned(caption::VerificationAddress, "site para verificacao do certificado:  "))
      // In the free area between the registry office's signature and the observations.
      << dataText("verification code", 162.45, 78.0, AutoSize, 4.02, arial(10), Align::Left, field(codefield::CodeLine))
      << qrCode("verification QR code", 255.0, 66.5, 28.0, field(codefield::VerificationUrl));
    return l;
}

// Same page shape as the certificate front, with the text higher up and only two signatures, the
// registry office head's and the holder's. The office head's position wraps in a box that ends at
// 152.66 + 10.58 = 163.24, just above the act at 163.78, so a longer title would need the lines
// below moved.
Layout partialDeclaration()
{
    Layout l = documentOf(QStringLiteral("ppReportDeclaracao"), Band(), 190.76, true);
    const QString &campus = source::Campus;
    l.detail.elements = {
        memo("declaration text", 20.11, 7.94, 246.59, 107.69, arial(20), Align::Justify, field("DECLARACAO"), true),
        dataText("issue place and date", 102.92, 120.92, AutoSize, 5.71, arial(14), Align::Left, field("DATA_")),
        horizontalRule("left signature rule", 20.11, 145.52, 77.26),
        horizontalRule("right signature rule", 189.97, 145.52, 77.26),
        dataText("registry office head's name", 20.11, 147.11, 78.85, 4.87, arial(12), Align::Centre,
                 field(campus, "NOME_COORDENADOR_REG_ACAD")),
        dataText("holder's name", 189.71, 147.11, 77.26, 4.76, arial(12), Align::Centre, field("NOME_INTERESSADO"))
            .withHook(hook::FormattedName),
        label("registry office head's position", 20.11, 152.66, 78.85, 10.58, arial(12), Align::Centre,
              fixed("Coordenador(a) do Registros Acadêmicos e Escolares"))
            .wrapped(),
        label("holder caption", 189.71, 152.66, 77.26, 3.97, arial(10), Align::Centre,
              fixed("Titular do Certificado")),
        dataText("registry office head's act", 20.11, 163.78, 78.85, 4.87, arial(12), Align::Centre,
                 field(campus, "PORTARIA_COORDENADOR_REG_ACAD")),
        dataText("verification code", 20.11, 182.0, AutoSize, 4.02, arial(10), Align::Left,
                 field(codefield::DeclarationCodeLine)),
    };
    return l;
}

// Positions in the detail count from below the letterhead: the band starts after the header's
// 26.72, so the title at 5.03 prints 31.75 down. The declaration's code line is the lowest element
// and ends at 127.02, within the 131.76 of a band that does not grow.
Layout enrolmentDeclaration()
{
    Layout l = documentOf(QStringLiteral("ppReportDeclaracaoMatricula"), letterhead(), 131.76, false);
    l.detail.elements = {
        label("title", 20.37, 5.03, 246.59, 5.82, arial(14, true), Align::Centre, fixed("DECLARAÇÃO")),
        memo("declaration text", 20.37, 15.35, 246.59, 57.41, arial(16), Align::Justify,
             field("DECLARACAO_MATRICULA"), true),
        dataText("issue place and date", 20.37, 82.29, 246.59, 5.82, arial(14), Align::Centre, field("DATA_")),
        horizontalRule("signature rule", 104.51, 98.16, 77.26),
        dataText("signatory's name", 21.70, 99.75, 246.59, 4.76, arial(12), Align::Centre,
                 field("NOME_GERENTE_ACADEMICO_")),
        label("signatory's position", 21.70, 105.30, 246.59, 4.76, arial(10), Align::Centre,
              fixed("Gerente de Apoio Acadêmico e Assunto Estudantil")),
        label("signatory's act", 21.70, 110.86, 246.59, 4.76, arial(10), Align::Centre,
              fixed("Portaria nº 128 de 31/03/2008")),
        dataText("verification code", 20.37, 123.0, AutoSize, 4.02, arial(10), Align::Left,
                 field(codefield::DeclarationCodeLine)),
    };
    return l;
}

Layout registryBookFront()
{
    // letterhead() returns a fresh band on each call, so the sheet and folder numbers added here
    // appear on this document alone and not on the other two that use the letterhead.
    Band header = letterhead();
    const FontSpec small = tahoma(8);
    header.elements << label("sheet caption", 261.14, 5.03, AutoSize, 3.43, small, Align::Left, fixed("Fls.:"))
                    << label("sheet number", 268.82, 5.03, AutoSize, 3.43, small, Align::Left,
                             captioned(caption::SheetNumber))
                    << label("folder caption", 260.62, 9.79, AutoSize, 3.43, small, Align::Left, fixed("Pasta"))
                    << label("folder number", 268.82, 9.79, AutoSize, 3.43, small, Align::Left,
                             captioned(caption::FolderNumber));

    Layout l = documentOf(QStringLiteral("ppReportLivroRegistroFrente"), header, 154.52, false);
    const FontSpec regular = arial(14), bold = arial(14, true);
    // The text is trimmed for the element's name only; the printed caption keeps its outer blanks,
    // such as the one ending "Curso concluído no ano de ".
    auto captionAt = [&](double left, double top, double height, const QString &text) {
        return label("caption " + text.trimmed(), left, top, AutoSize, height, regular, Align::Left, fixed(text));
    };
    // Fixes the height at 5.84 and the bold font; values that differ in either, such as the
    // registration number and the date line, call dataText() directly.
    auto data = [&](const QString &name, double left, double top, double width, const QString &column) {
        return dataText(name, left, top, width, 5.84, bold, Align::Left, field(column));
    };
    // Captions and values stand side by side at fixed places, so a longer caption has to be
    // matched by moving its value: "Nome:" starts at 20.37 and its value at 35.45. The name is
    // printed here without the FormattedName hook that the certificate front puts on the same
    // column.
    l.detail.elements = {
        label("course line", 20.37, 3.44, AutoSize, 5.82, bold, Align::Left,
              fixed("Curso: Exame Nacional do Ensino Médio (ENEM)")),
        captionAt(20.37, 10.32, 5.71, "N° de inscrição ENEM:"),
        dataText("registration number", 72.50, 10.32, AutoSize, 5.82, bold, Align::Left, field("NUM_INSCRICAO")),
        captionAt(20.37, 17.20, 5.82, "Curso concluído no ano de "),
        data("year", 81.49, 17.20, AutoSize, "ANO"),
        captionAt(20.37, 24.08, 5.82, "Nome:"),
        data("name", 35.45, 24.08, 232.31, "NOME_INTERESSADO"),
        captionAt(20.37, 30.96, 5.82, "Pai:"),
        data("father's name", 29.63, 30.96, AutoSize, "NOME_PAI"),
        captionAt(20.37, 37.84, 5.82, "Mãe:"),
        data("mother's name", 32.02, 37.84, 93.40, "NOME_MAE"),
        captionAt(125.94, 37.84, 5.82, "Natural de :"),
        data("birthplace", 152.66, 37.84, 67.47, "CIDADENASC"),
        captionAt(221.46, 37.84, 5.82, "UF:"),
        data("birth state", 229.92, 37.84, 9.26, "ESTADONASC"),
        captionAt(241.30, 37.84, 5.82, "SEXO:"),
        data("sex", 257.70, 37.84, 9.26, "SEXO_"),
        captionAt(20.37, 44.72, 5.82, "Data de Nascimento:"),
        data("birth date", 67.73, 44.72, AutoSize, "DT_NASC"),
        captionAt(20.37, 51.59, 5.82, "RG n°:"),
        data("identity document", 35.98, 51.59, AutoSize, "DOCUMENTO"),
        captionAt(102.39, 51.59, 5.82, "Órgão Expedidor:"),
        data("issuing body", 141.82, 51.59, AutoSize, "ORGAOEMISSOR"),
        captionAt(203.73, 51.59, 5.82, "CPF n°:"),
        data("CPF", 221.72, 51.59, AutoSize, "CPF"),
        memo("checking statement", 20.90, 61.91, 246.59, 40.22, regular, Align::Justify,
             field("FRENTE_LIVRO_REGISTRO"), true),
        dataText("issue place and date", 20.11, 104.78, AutoSize, 5.82, regular, Align::Left, field("DATA_")),
        captionAt(20.11, 111.12, 5.82, "Conferido por"),
        dataText("checking staff member", 51.86, 111.12, 78.85, 5.82, regular, Align::Left,
                 field("REGISTRO_NOME_SERVIDOR_")),
    };

    // The delivery table: one line per copy on which the collector signs.
    const FontSpec table = arial(10);
    // Taken after the assignment above, so what follows is added behind the register's own
    // elements.
    QList<Element> &e = l.detail.elements;
    e << label("column caption Via", 20.11, 131.23, AutoSize, 3.97, table, Align::Left, fixed("Via"))
      << label("column caption Data da entrega", 27.52, 131.23, AutoSize, 3.97, table, Align::Left,
               fixed("Data da entrega"))
      << label("column caption Retirado por", 60.06, 132.82, 206.38, 3.97, table, Align::Centre,
               fixed("Retirado por"));
    // Each rule lies about 3.44 under the top of its row, level with the foot of the text (136.79
    // and 140.23 in row 1). The last one, at 152.66, leaves under 2 mm of the 154.52 band, so a
    // fourth row would need a taller band.
    const double rowTops[] = {136.79, 142.88, 149.22};
    const double ruleTops[] = {140.23, 146.31, 152.66};
    // Counts from 0 but prints from 1: the first pass writes "1ª", a blank for the date and the
    // rule to sign on.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        e << label("row " + n + " copy", 20.11, rowTops[i], AutoSize, 3.97, table, Align::Left, fixed(n + "ª"))
          << label("row " + n + " date blank", 27.52, rowTops[i], AutoSize, 3.97, table, Align::Left,
                   fixed("____/____/______"))
          << horizontalRule("row " + n + " signature rule", 60.06, ruleTops[i], 206.38);
    }
    return l;
}

// Unlike the register's front, this detail band may grow with the endorsement text, and the
// letterhead is used as it comes, without sheet and folder.
Layout registryBookBack()
{
    Layout l = documentOf(QStringLiteral("ppReportLivroRegistroVerso"), letterhead(), 190.76, true);
    l.detail.elements = {
        label("title", 20.37, 5.03, 246.59, 5.82, arial(14, true), Align::Centre, fixed("Habilitação Apostilada")),
        memo("endorsement text", 20.37, 15.35, 246.59, 59.00, arial(16), Align::Justify,
             field("VERSO_LIVRO_REGISTRO"), true),
        horizontalRule("staff signature rule", 101.86, 88.37, 77.26),
        dataText("staff member's name", 19.05, 89.96, 246.59, 4.02, arial(10), Align::Centre,
                 field("REGISTRO_NOME_SERVIDOR_")),
        label("staff caption", 19.05, 95.52, 246.59, 4.87, arial(12), Align::Centre, fixed("Servidor")),
        dataText("issue place and date", 18.52, 109.54, 246.59, 4.87, arial(12), Align::Centre, field("DATA_")),
        horizontalRule("graduate signature rule", 102.66, 125.15, 77.26),
        dataText("graduate's name", 18.52, 126.74, 246.59, 4.76, arial(12), Align::Centre, field("NOME_INTERESSADO"))
            .withHook(hook::FormattedName),
        label("graduate caption", 18.52, 132.29, 246.59, 4.87, arial(12), Align::Centre, fixed("Concluinte")),
    };
    return l;
}

// A table of candidates with one row each, where the other layouts give a whole page to a
// candidate. It is therefore built without documentOf(): no break field, a detail band of only
// 6.09, and the column captions in the page header. The caption positions and the cell positions
// are separate lists and have to be kept in step by hand.
Layout listing()
{
    Layout l;
    l.name = QStringLiteral("ppReportRelatorio");
    l.header.height = 28.58;
    l.detail.height = 6.09;

    const FontSpec normal = arial(10), bold = arial(10, true), column = arial(9);
    // Takes the middle of the text, not its left edge, because the width is left to the text.
    auto centred = [](const QString &name, double axis, double top, double height, const FontSpec &font,
                      const Content &content) {
        return label(name, axis, top, AutoSize, height, font, Align::Centre, content);
    };
    auto atLeft = [](const QString &name, double left, double top, double height, const FontSpec &font,
                     const Content &content) {
        return label(name, left, top, AutoSize, height, font, Align::Left, content);
    };
    QList<Element> &h = l.header.elements;
    h << centred("institution caption", 141.95, 1.59, 4.87, arial(12), fixed("ZELVARIA"))
      << centred("title", 142.21, 7.94, 4.87, arial(12), fixed("RELATÓRIO DE VELLACOR"))
      << atLeft("page label", 257.18, 12.17, 3.97, normal, fixed("Pag:"))
      << atLeft("page number", 264.85, 12.17, 3.97, normal, ofKind(ContentKind::PageNumber))
      << atLeft("campus label", 3.17, 17.20, 3.97, normal, fixed("Unidade: "))
      << atLeft("campus caption", 19.84, 17.20, 3.97, bold, captioned(caption::ListingCampus))
      << atLeft("year label", 87.84, 17.20, 3.97, normal, fixed("Ano:"))
      << atLeft("year caption", 96.04, 17.20, 3.97, bold, captioned(caption::ListingYear))
      << atLeft("order label", 152.93, 17.20, 4.02, normal, fixed("Ordem:"))
      << atLeft("order caption", 165.10, 17.20, 4.19, bold, captioned(caption::ListingOrder))
      << atLeft("issue-date label", 241.83, 17.20, 3.97, normal, fixed("Data emissão:"))
      << centred("issue date", 273.58, 17.20, 3.97, normal, ofKind(ContentKind::Today))
      << horizontalRule("upper rule", 3.44, 22.23, 280.99);
    // `axis` is the middle of each caption, and the order is that of the cells below. "NOME" is
    // centred on 55.03, near the start of a cell running from 50.27 to 127.26, so its axis is not
    // the middle of its column.
    const struct {
        const char *text;
        double axis, height;
    } columns[] = {
        {"SEQ", 9.40, 3.60},   {"ANO", 20.64, 3.70},    {"NR.INSCRICAO", 36.94, 3.60}, {"NOME", 55.03, 3.70},
        {"CPF", 138.64, 3.70}, {"UNIDADE", 161.12, 3.60}, {"LIVRO", 184.15, 3.70},     {"FOLHA", 194.73, 3.70},
        {"PASTA", 205.98, 3.70}, {"DATA", 218.81, 3.70}, {"NOTA1", 232.70, 3.70},      {"NOTA2", 244.08, 3.70},
        {"NOTA3", 255.19, 3.70}, {"NOTA4", 266.30, 3.70}, {"NOTA5", 277.68, 3.70},
    };
    for (const auto &c : columns)
        h << centred(QStringLiteral("column caption ") + c.text, c.axis, 23.81, c.height, column, fixed(c.text));
    h << horizontalRule("lower rule", 2.91, 28.31, 280.99);

    // `column` is captured by reference, which holds because the lambda is used only inside this
    // function.
    auto cell = [&](const QString &name, double left, double top, double width, double height, Align align,
                    const Content &content) { return dataText(name, left, top, width, height, column, align, content); };
    // The cells leave gaps between them: the name ends at 50.27 + 76.99 = 127.26 and the CPF
    // starts at 128.06. Widening one means shifting those to its right, and their captions with
    // them.
    QList<Element> &d = l.detail.elements;
    d << cell("sequence", 3.70, 1.06, 9.00, 3.60, Align::Centre, ofKind(ContentKind::Sequence))
      << cell("year", 15.61, 1.06, 7.94, 3.70, Align::Right, field("ANO"))
      << cell("registration number", 24.87, 1.06, 23.81, 3.70, Align::Left, field("NUM_INSCRICAO"))
      << cell("name", 50.27, 1.32, 76.99, 3.70, Align::Left, field("NOME_INTERESSADO"))
      << cell("CPF", 128.06, 1.06, 23.55, 3.70, Align::Left, field("CPF"))
      << cell("campus", 152.93, 1.06, 26.19, 3.70, Align::Left, field("SIGLA")).characters(7, 22)
      << cell("book", 180.45, 1.06, 7.41, 3.70, Align::Right, field("NR_LIVRO"))
      << cell("page", 191.03, 1.06, 7.41, 3.70, Align::Right, field("NR_FOLHA"))
      << cell("folder", 202.14, 1.06, 7.41, 3.70, Align::Right, field("NR_PASTA"))
      << cell("registry date", 210.34, 1.06, 17.20, 3.70, Align::Left, field("DATA_REG"));
    // Left edges of NOTA_1 to NOTA_5. The last cell ends at 273.32 + 8.73 = 282.05, inside the
    // rules of the header.
    const double scoreLefts[] = {228.07, 239.71, 250.83, 261.94, 273.32};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        d << cell("score " + n, scoreLefts[i], 1.06, i == 0 ? 9.00 : 8.73, 3.70, Align::Left, field("NOTA_" + n))
                 .formatted(QStringLiteral("000.0"));
    }
    return l;
}

// A single layout cannot describe the front and back job, so its value gets the front here;
// pagedDocument() handles that job before it would ask this function. The listing has no case and
// is obtained from listing().
Layout documentLayout(Document document)
{
    switch (document) {
    case Document::CertificateFront:
    case Document::CertificateFrontAndBack: return certificateFront();
    case Document::CertificateBack: return certificateBack();
    case Document::PartialDeclaration: return partialDeclaration();
    case Document::EnrolmentDeclaration: return enrolmentDeclaration();
    case Document::RegistryBookFront: return registryBookFront();
    case Document::RegistryBookBack: return registryBookBack();
    }
    // Reached only by a value outside the cases above, which then gets an empty layout. With no
    // default label, the compiler can warn when a new document is added to the enumeration but not
    // here.
    return {};
}

namespace {

// One row of the report's rows, seen as the only row: the front and back job
// lays each candidate out on its own.
class OneRowSource : public DataSource {
public:
    // Keeps a reference to the rows and copies nothing, so they must outlive this object. The row
    // number passed to value() and text() is ignored: row 0 of this source is row `row` of the
    // real one.
    OneRowSource(const DataSource &rows, int row) : m_rows(rows), m_row(row) {}
    int rowCount() const override { return 1; }
    QVariant value(int, const QString &field) const override { return m_rows.value(m_row, field); }
    QString text(int, const QString &field) const override { return m_rows.text(m_row, field); }

private:
    const DataSource &m_rows;
    int m_row;
};

// For each row its front page, then its back page: a layout over one row
// lays it out on one page, so page 2n is the front of row n and 2n + 1 its
// back, and a page is laid out alone like any other.
class FrontAndBack final : public PagedDocument {
public:
    explicit FrontAndBack(ReportInput input)
        : m_front(certificateFront()), m_back(certificateBack()), m_input(std::move(input))
    {
    }

    // Asked of the rows on each call and not stored: three rows give six pages, and an input
    // without rows gives none.
    int pageCount() const override { return 2 * (m_input.rows ? m_input.rows->rowCount() : 0); }
    // One setup serves both sides because neither layout changes the default it starts with. If
    // one side ever gets its own page setup, this has to depend on the page.
    const PageSetup &setup() const override { return m_front.page; }
    // Both pages of a candidate name the same single row: indexes 4 and 5 give row 2. An index out
    // of range gives row -1 and a count of 0.
    PageStart rowsOn(int index) const override
    {
        return index >= 0 && index < pageCount() ? PageStart{index / 2, 1} : PageStart{-1, 0};
    }

    Page page(int index) const override
    {
        // Checked before anything else: it also covers missing rows, since pageCount() is then 0,
        // and so makes the dereference below valid.
        if (index < 0 || index >= pageCount())
            return {};
        const OneRowSource one(*m_input.rows, index / 2);
        // A copy, so that m_input keeps pointing at the full rows for later calls. Everything else
        // in the input is carried over unchanged.
        ReportInput single = m_input;
        // Points at a local object, which works because the PagedReport below is a temporary that
        // is gone before `one` is.
        single.rows = &one;
        // Even indexes are fronts and odd ones backs: index 5 is the back of row 2. The one-row
        // report sees that as its own page 0, whatever the place in the job.
        Page page = PagedReport(index % 2 ? m_back : m_front, single).page(0);
        page.number = index + 1;  // the job's own numbering, for page ranges
        return page;
    }

private:
    Layout m_front, m_back;
    // Holds a plain pointer to the rows and does not own them; the caller keeps them alive as long
    // as the document is in use.
    ReportInput m_input;
};

} // namespace

std::shared_ptr<const PagedDocument> pagedDocument(Document document, ReportInput input)
{
    // Has to be tested first, since documentLayout() would answer with the front alone and the
    // backs would be left out of the job. The input is moved in whichever branch runs, and only
    // one does.
    if (document == Document::CertificateFrontAndBack)
        return std::make_shared<FrontAndBack>(std::move(input));
    return std::make_shared<PagedReport>(documentLayout(document), std::move(input));
}

} // namespace vellacor::report
