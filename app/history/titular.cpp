/*
 * Collects the certificate rows stored under one CPF, with the prints and change history of each,
 * and writes them out as a PDF and a JSON file. A typed CPF goes through cpfDigits() first,
 * because gather() compares bare digits. gather() then fills a PersonalData, and both writers work
 * from that one snapshot, so the two files carry the same data and the same time of gathering. The
 * PDF is laid out as HTML by documentHtml(), while the JSON is built from the same structures by
 * small converters. Failures to write come back as false with a text, not as exceptions.
 */
#include "titular.h"

#include "dataset.h"
#include "dberror.h"
#include "textforms.h"
#include "verificationcode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace vellacor::titular {
namespace {

// These names select the tables whose history gather() asks for, and PrintRegister also decides
// which changes it drops. The SELECT in gather() spells out the certificate table itself, so a
// renamed table has to be changed there too.
const QString Certificates = QStringLiteral("ENEM_CERTIFICADO");
const QString PrintRegister = QStringLiteral("ENEM_EMISSOES");

// What the document calls the certificate's columns; the others by their names.
QString caption(const QString &column)
{
    // Built once, on the first call, and shared by the data table and the history table of the
    // PDF. The JSON keeps the raw column names.
    static const QHash<QString, QString> captions{
        {"NUM_INSCRICAO", "Número de inscrição"}, {"NOME_INTERESSADO", "Nome"}, {"CPF", "CPF"},
        {"DOCUMENTO", "Documento de identidade"}, {"ORGAOEMISSOR", "Órgão emissor"},
        {"DT_NASC", "Data de nascimento"}, {"CIDADENASC", "Cidade de nascimento"}, {"ESTADONASC", "UF de nascimento"},
        {"NOME_MAE", "Nome da mãe"}, {"NOME_PAI", "Nome do pai"}, {"SEXO", "Sexo"}, {"ENDERECO", "Endereço"},
        {"END_NUMERO", "Número"}, {"END_COMPLEMENTO", "Complemento"}, {"END_BAIRRO", "Bairro"},
        {"END_CIDADE", "Cidade"}, {"END_CIDADE_UF", "UF"}, {"END_CEP", "CEP"}, {"ANO", "Ano do certificado"},
        {"NOTA_1", "Nota da área 1"}, {"NOTA_2", "Nota da área 2"}, {"NOTA_3", "Nota da área 3"},
        {"NOTA_4", "Nota da área 4"}, {"NOTA_5", "Nota da redação"}, {"ANO_1", "Ano da nota 1"},
        {"ANO_2", "Ano da nota 2"}, {"ANO_3", "Ano da nota 3"}, {"ANO_4", "Ano da nota 4"}, {"ANO_5", "Ano da nota 5"},
        {"SITUACAO_CONCLUSAO", "Situação de conclusão"}, {"IN_TP_ENSINO", "Tipo de ensino"},
        {"NOME_ENTIDADE", "Entidade certificadora"}, {"DT_CONCLUSAO_ENS_MEDIO", "Conclusão do ensino médio"},
        {"NR_LIVRO", "Livro de registro"}, {"NR_FOLHA", "Folha"}, {"NR_PASTA", "Pasta"},
        {"DATA_REG", "Data do registro"}, {"REGISTROS", "Texto do registro"}, {"CODUNIDADE", "Campus"},
    };
    // A column without an entry appears under its own name, so a column added to the table still
    // reaches the PDF before it has a caption here.
    return captions.value(column, column);
}

// A stored value in the JSON: numbers as numbers, dates as yyyy-MM-dd (and
// the time of day when there is one), texts as they are.
QJsonValue jsonValue(const QVariant &v)
{
    // Tested before the type, since a null number would otherwise be converted to 0 and look like
    // a stored value.
    if (v.isNull())
        return QJsonValue::Null;
    switch (v.metaType().id()) {
    case QMetaType::Double: return v.toDouble();
    case QMetaType::LongLong:
    case QMetaType::Int: return v.toLongLong();
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        // Midnight counts as "no time of day": 2015-03-02 00:00:00 becomes "2015-03-02", while
        // 2015-03-02 14:30:00 keeps its time. A moment stored at exactly midnight therefore also
        // appears as a bare date.
        return t.time() == QTime(0, 0) ? t.toString("yyyy-MM-dd") : t.toString("yyyy-MM-dd HH:mm:ss");
    }
    default: return v.toString();
    }
}

// Derives the field type from the value itself, because CertificateData keeps only names and
// values and text::fromValue() needs a type to format by. The cases match those of jsonValue(); a
// type added to one probably belongs in the other.
FieldType typeOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double: return FieldType::Float;
    case QMetaType::LongLong:
    case QMetaType::Int: return FieldType::Integer;
    case QMetaType::QDateTime: return FieldType::Date;
    default: return FieldType::Text;
    }
}

// Day-first form for the PDF only; the JSON formats its moments separately, year first. An invalid
// moment gives an empty text.
QString moment(const QDateTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

QString campusName(const QString &connectionName, int campus)
{
    Dataset ds(connectionName);
    ds.setSql(QStringLiteral("SELECT NOME FROM DOLM_UNIDADES WHERE CODUNIDADE = :CODUNIDADE"));
    ds.setParamType(QStringLiteral("CODUNIDADE"), FieldType::Integer);
    ds.setParam(QStringLiteral("CODUNIDADE"), campus);
    ds.open();
    // A campus number with no row in the table gives an empty name and does not stop the report.
    return ds.isEmpty() ? QString() : ds.value(QStringLiteral("NOME")).toString();
}

QJsonObject printJson(const verification::PrintRecord &p)
{
    // The two cancellation keys are present in every record and are null while the print is valid,
    // so a reader of the JSON can rely on the same set of keys.
    return {{"codigo", verification::grouped(p.code)},
            {"documento", p.document},
            {"via", p.copy},
            {"data_emissao", p.issueDate},
            {"nome_impresso", p.printedName},
            {"emitido_em", p.printedAt.toString("yyyy-MM-dd HH:mm:ss")},
            {"situacao", p.cancelled() ? "cancelada" : "valida"},
            {"cancelado_em", p.cancelled() ? QJsonValue(p.cancelledAt.toString("yyyy-MM-dd HH:mm:ss")) : QJsonValue()},
            {"motivo_cancelamento", p.cancelled() ? QJsonValue(p.cancelReason) : QJsonValue()}};
}

// Who wrote stays out: the staff member and the workstation are someone else's data.
QJsonObject changeJson(const history::Change &c)
{
    // A null becomes a JSON null, which keeps "no value" apart from an empty text in the before
    // and after of a change.
    const auto stored = [](const QVariant &v) { return v.isNull() ? QJsonValue() : QJsonValue::fromVariant(v); };
    return {{"momento", c.moment.toString("yyyy-MM-dd HH:mm:ss")},
            {"acao", history::actionLabel(c.action)},
            {"registro", history::tableLabel(c.table)},
            {"coluna", c.column},
            {"antes", stored(c.before)},
            {"depois", stored(c.after)}};
}

QString html(const QString &text)
{
    // Escaping comes first; the other way round, the inserted <br> tags would be escaped too and
    // printed as text. "a<b" followed by a new line and "c" becomes "a&lt;b<br>c".
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

// `whole`: the column whose texts are never broken over lines (codes, moments).
QString table(const QStringList &headings, const QList<QStringList> &rows, int whole = -1)
{
    // Headings and cells are escaped in here, so callers pass plain text; markup in a cell would
    // show up literally. The default of -1 for `whole` matches no column index, which lets every
    // cell wrap.
    QString out = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (const QString &h : headings)
        out += QStringLiteral("<th align=\"left\">%1</th>").arg(html(h));
    out += QStringLiteral("</tr>");
    for (const QStringList &row : rows) {
        out += QStringLiteral("<tr>");
        for (qsizetype i = 0; i < row.size(); ++i)
            out += (i == whole ? QStringLiteral("<td style=\"white-space: nowrap\">%1</td>") : QStringLiteral("<td>%1</td>"))
                       .arg(html(row[i]));
        out += QStringLiteral("</tr>");
    }
    return out + QStringLiteral("</table>");
}

QString groupedCpf(const QString &cpf)
{
    // Needs the 11 bare digits that cpfDigits() returns: "12345678901" becomes "123.456.789-01".
    return QStringLiteral("%1.%2.%3-%4").arg(cpf.mid(0, 3), cpf.mid(3, 3), cpf.mid(6, 3), cpf.mid(9, 2));
}

QString documentHtml(const PersonalData &data)
{
    QString out = QStringLiteral("<h2>Dados pessoais do titular do CPF %1</h2><p>Relatório gerado em %2 com tudo o que "
                                 "o sistema de certificação guarda sobre o titular: os certificados de cada campus e "
                                 "ano, as emissões e as alterações desses registros.</p>")
                      .arg(groupedCpf(data.cpf), moment(data.gatheredAt));
    for (const CertificateData &c : data.certificates) {
        // These texts do not pass through table(), so they are escaped one by one. Giving all
        // three to a single arg() also keeps a "%2" inside a stored text from being taken for a
        // placeholder.
        out += QStringLiteral("<h3>Certificado %1 — inscrição %2 — %3</h3>").arg(html(c.year), html(c.registration), html(c.campusName));
        QList<QStringList> rows;
        // Follows the order of the list, which is the table's column order; only columns with a
        // value are in it.
        for (const auto &[column, value] : c.columns)
            rows << QStringList{caption(column), text::fromValue(value, typeOf(value))};
        out += table({QStringLiteral("Dado"), QStringLiteral("Valor")}, rows);
        out += QStringLiteral("<h4>Emissões</h4>");
        if (c.prints.isEmpty()) {
            out += QStringLiteral("<p>Nenhuma.</p>");
        } else {
            // The list still holds the certificate's own data from the table above and is reused,
            // so it has to be emptied first.
            rows.clear();
            for (const verification::PrintRecord &p : c.prints)
                rows << QStringList{verification::grouped(p.code), p.document, p.copy, moment(p.printedAt),
                                    p.cancelled() ? QStringLiteral("Cancelada em %1: %2").arg(moment(p.cancelledAt), p.cancelReason)
                                                  : QStringLiteral("Válida")};
            // Column 0 holds the grouped code, which must stay on one line to be read and copied
            // correctly.
            out += table({"Código", "Documento", "Via", "Emitido em", "Situação"}, rows, 0);
        }
        out += QStringLiteral("<h4>Alterações</h4>");
        if (c.changes.isEmpty()) {
            out += QStringLiteral("<p>Nenhuma registrada.</p>");
        } else {
            rows.clear();
            // The column goes through the same captions as the certificate data, so a change can
            // be matched by eye with the value it concerns.
            for (const history::Change &h : c.changes)
                rows << QStringList{moment(h.moment), history::actionLabel(h.action) + QStringLiteral(" (") + history::tableLabel(h.table) + ')',
                                    caption(h.column), history::displayText(h, h.before), history::displayText(h, h.after)};
            out += table({"Momento", "Ação", "Dado", "Antes", "Depois"}, rows, 0);
        }
    }
    return out;
}

// Lets a writer report and leave in one statement. A null `error` is accepted and the text is then
// dropped.
bool failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Dots, hyphens and spaces are skipped wherever they stand; any other character rejects the whole
// input at once. "123.456.789-01" gives "12345678901", while "123.456.789-0" has 10 digits and
// gives an empty text. The check digits are not verified.
QString cpfDigits(const QString &typed)
{
    QString digits;
    for (const QChar c : typed)
        if (c.isDigit())
            digits += c;
        else if (c != u'.' && c != u'-' && !c.isSpace())
            return {};
    return digits.size() == 11 ? digits : QString();
}

// Expects `cpf` as bare digits; with dots or a hyphen it would match no row, since the query
// strips them from the stored side. A CPF without rows gives a PersonalData whose isEmpty() is
// true, not an error.
PersonalData gather(const QString &connectionName, const QString &cpf)
{
    PersonalData data;
    data.cpf = cpf;
    data.gatheredAt = QDateTime::currentDateTime();
    // The CPF as the import stores it (digits) or as typed elsewhere (with dots and a hyphen).
    Dataset rows(connectionName);
    // The fixed order by year, campus and registration number is also the order of the
    // certificates in both files.
    rows.setSql(QStringLiteral("SELECT * FROM ENEM_CERTIFICADO WHERE REPLACE(REPLACE(REPLACE(CPF, '.', ''), '-', ''), ' ', '') "
                               "= :CPF ORDER BY ANO, CODUNIDADE, NUM_INSCRICAO"));
    rows.setParam(QStringLiteral("CPF"), cpf);
    rows.open();
    const verification::PrintRegister prints(connectionName);
    for (int row = 0; row < rows.rowCount(); ++row) {
        rows.setCurrentRow(row);
        CertificateData c;
        // Null columns are left out here, so neither file lists them. All others are taken,
        // whatever their name, because the query selects the whole row.
        for (int i = 0; i < rows.fieldCount(); ++i)
            if (const QVariant v = rows.value(i); !v.isNull())
                c.columns.append({rows.field(i).name, v});
        // Registration, year and campus together identify the certificate; the prints and the
        // history are both looked up by these three. They are read from the row directly, so they
        // are set even when the column list lacks one of them.
        c.registration = rows.value(QStringLiteral("NUM_INSCRICAO")).toString();
        c.year = rows.value(QStringLiteral("ANO")).toString();
        c.campus = rows.value(QStringLiteral("CODUNIDADE")).toInt();
        c.campusName = campusName(connectionName, c.campus);
        c.prints = prints.forCandidate(c.registration, c.year, c.campus);
        c.changes = history::changes(connectionName, {.registration = c.registration, .year = c.year, .campus = c.campus,
                                                      .tables = {Certificates, PrintRegister}});
        // Who printed and where is about the staff member.
        c.changes.removeIf([](const history::Change &h) {
            // Both conditions are needed: the two columns are dropped only for the print register,
            // and a change to a certificate row is kept whatever its column.
            return h.table == PrintRegister && (h.column == QLatin1String("NUMMATRIC") || h.column == QLatin1String("ESTACAO"));
        });
        data.certificates.append(c);
    }
    return data;
}

bool writeJson(const PersonalData &data, const QString &path, QString *error)
{
    QJsonArray certificates;
    for (const CertificateData &c : data.certificates) {
        QJsonObject columns;
        // QJsonObject sorts its keys, so the columns come out alphabetically here and not in table
        // order as in the PDF.
        for (const auto &[column, value] : c.columns)
            columns.insert(column, jsonValue(value));
        QJsonArray printList, changeList;
        for (const verification::PrintRecord &p : c.prints)
            printList.append(printJson(p));
        for (const history::Change &h : c.changes)
            changeList.append(changeJson(h));
        certificates.append(QJsonObject{{"num_inscricao", c.registration},
                                        {"ano", c.year},
                                        {"campus", QJsonObject{{"codigo", c.campus}, {"nome", c.campusName}}},
                                        {"dados", columns},
                                        {"emissoes", printList},
                                        {"alteracoes", changeList}});
    }
    const QJsonObject document{{"cpf", data.cpf},
                               {"gerado_em", data.gatheredAt.toString("yyyy-MM-dd HH:mm:ss")},
                               {"certificados", certificates}};
    // QSaveFile writes to a temporary file and puts it in place on commit(). Leaving before that
    // discards it, and a file already at `path` stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, file.errorString());
    // The result of write() need not be tested here: QSaveFile remembers a write error and
    // commit() then fails.
    file.write(QJsonDocument(document).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

bool writePdf(const PersonalData &data, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, file.errorString());
    {
        // The inner block ends the document and the writer while the file is still open, so
        // nothing holds on to the device when commit() closes it.
        QPdfWriter writer(&file);
        // Set before printing, because the page size and margins decide how the text is broken
        // into pages.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Dados pessoais do titular"));
        writer.setCreator(QStringLiteral("Vellacor"));
        QTextDocument document;
        document.setHtml(documentHtml(data));
        document.print(&writer);
    }
    if (!file.commit())
        return failed(error, file.errorString());
    return true;
}

QString jsonPathFor(const QString &pdfPath)
{
    // The suffix is matched in any case and cut by its 4 characters: "titular.PDF" gives
    // "titular.json". A name without it is only extended, so "titular" also gives "titular.json".
    const QString base = pdfPath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? pdfPath.chopped(4) : pdfPath;
    return base + QStringLiteral(".json");
}

bool writeReport(const PersonalData &data, const QString &pdfPath, QString *error)
{
    // The PDF goes first, and if it fails the JSON is not attempted. `error` then holds the text
    // from whichever writer failed.
    if (!writePdf(data, pdfPath, error))
        return false;
    if (writeJson(data, jsonPathFor(pdfPath), error))
        return true;
    QFile::remove(pdfPath);  // one without the other is not the whole report
    return false;
}

} // namespace vellacor::titular
