/*
 * Builds, filters and opens the query over one campus's certificate rows, and adds text columns
 * composed from each row together with campus and institution data. A filter is a list of
 * conditions, each pairing SQL text with the values for its placeholders; the text is spliced in
 * at a marker and the values are bound just before opening. The usual order is applyFilter, then
 * AbrirCertificado, which snapshots the inputs that the composed columns read. Separate statements
 * over the same base can be made without disturbing the main dataset.
 */
#include "certificatedataset.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "dberror.h"
#include "desk.h"
#include "deskrecords.h"
#include "searchindex.h"

namespace vellacor {
namespace {

// A null grade stays nullopt, so a missing grade remains distinct from a real 0.0.
std::optional<double> grade(const RowView &row, int area)
{
    const QVariant v = row.value(QStringLiteral("NOTA_%1").arg(area));
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

CertificateFacts factsOf(const RowView &row)
{
    CertificateFacts f;
    f.name = row.string(QStringLiteral("NOME_INTERESSADO"));
    f.cpf = row.string(QStringLiteral("CPF"));
    f.document = row.string(QStringLiteral("DOCUMENTO"));
    f.issuer = row.string(QStringLiteral("ORGAOEMISSOR"));
    f.birthCity = row.string(QStringLiteral("CIDADENASC"));
    f.birthState = row.string(QStringLiteral("ESTADONASC"));
    f.sex = row.string(QStringLiteral("SEXO"));
    f.birthDate = row.value(QStringLiteral("DT_NASC")).toDateTime().date();
    f.completionDate = row.value(QStringLiteral("DT_CONCLUSAO_ENS_MEDIO")).toDateTime().date();
    // Areas count from 1 in the column names and from 0 in the array: NOTA_1 goes to grades[0],
    // NOTA_5 to grades[4].
    for (int area = 1; area <= 5; ++area)
        f.grades[area - 1] = grade(row, area);
    return f;
}

// Picks the parameter type from the value's own type. Anything that is not an integer or a double
// is bound as text, so a year held as a QString goes out as text.
FieldType paramTypeOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Float;
    default:
        return FieldType::Text;
    }
}

} // namespace

QString CertificateDataset::designedStatement()
{
    return QStringLiteral("SELECT EC.*\n"
                          "FROM ENEM_CERTIFICADO EC\n"
                          "WHERE CODUNIDADE = :CODUNIDADE\n")
        + filterMarker() + QLatin1Char('\n');
}

CertificateDataset::CertificateDataset(const Desk &desk, QObject *parent)
    : QObject(parent), m_desk(desk), m_dataset(desk.connectionName())
{
    m_dataset.setObjectName(QStringLiteral("QryEnem_Certificado"));
    m_dataset.setSql(designedStatement());
    m_dataset.setUpdateTable(QStringLiteral("ENEM_CERTIFICADO"));
    // The callback reads m_bound when it runs, not now, so the inputs have to be set before rows
    // are composed.
    m_dataset.setCalculatedFields(composedColumnNames(), [this](const RowView &row) { return compose(row); });
}

int CertificateDataset::campusCode() const
{
    return m_desk.campusCode();
}

// Call this while the dataset's SQL still contains the filter marker. Once a filter has been
// spliced in, the marker is gone and later filters would have nowhere to go.
void CertificateDataset::takeBaseStatement()
{
    m_base = m_dataset.sql();
}

// Each call starts again from m_base, so a new filter replaces the previous one instead of adding
// to it. The dataset is left closed.
void CertificateDataset::applyFilter(const QList<Condition> &conditions)
{
    if (m_base.isEmpty())
        takeBaseStatement();
    m_dataset.close();
    // Kept because openForEditing binds these values later; they must match the placeholders in
    // the SQL set on the next line.
    m_filter = conditions;
    m_dataset.setSql(statementWith(conditions));
}

QString CertificateDataset::statementWith(const QList<Condition> &conditions) const
{
    QStringList texts;
    for (const Condition &c : conditions)
        texts << c.text;
    // Falls back to the designed statement when no base has been taken yet. An empty condition
    // list simply removes the marker, leaving every row of the campus.
    QString sql = m_base.isEmpty() ? designedStatement() : m_base;
    sql.replace(filterMarker(), texts.join(QLatin1Char('\n')));
    return sql;
}

void CertificateDataset::DefinirTiposParametros()
{
    m_dataset.setParamType(QStringLiteral("CODUNIDADE"), FieldType::Float);
}

CertificateInputs CertificateDataset::currentInputs() const
{
    const CampusFacts campus{recordText(m_desk.campus(), "CIDADE"), recordText(m_desk.campus(), "NOME")};
    const Dataset *inst = m_desk.institution();
    const InstitutionFacts institution{recordText(inst, "NOME_REITOR"),           recordText(inst, "PORTARIA_REITOR"),
                                       recordText(inst, "SEXO_REITOR"),           recordText(inst, "NOME_REITOR_EXERCICIO"),
                                       recordText(inst, "PORTARIA_REITOR_EXERCICIO"),
                                       recordText(inst, "SEXO_REITOR_EXERCICIO")};
    return certificateInputs(printValues, campus, institution);
}

// The snapshot comes before the open because composing rows depends on it. Later changes to the
// desk's records do not reach the composed columns until this runs again.
void CertificateDataset::AbrirCertificado()
{
    m_bound = currentInputs();
    openForEditing();
}

// Opens with the current filter but keeps the inputs already in m_bound.
void CertificateDataset::openForEditing()
{
    DefinirTiposParametros();
    bindInputs(m_dataset, m_filter);
    m_dataset.open();
}

// Works on any statement built by statementWith, provided it gets the same conditions, since the
// placeholders come from their texts.
void CertificateDataset::bindInputs(Dataset &statement, const QList<Condition> &conditions) const
{
    statement.setParamType(QStringLiteral("CODUNIDADE"), FieldType::Float);
    statement.setParam(QStringLiteral("CODUNIDADE"), double(m_desk.campusCode()));
    for (const Condition &c : conditions) {
        for (const auto &[name, value] : c.values) {
            statement.setParamType(name, paramTypeOf(value));
            statement.setParam(name, value);
        }
    }
}

// The result is returned bound but not opened, and without the composed columns, which are set up
// only on m_dataset. The caller owns it.
std::unique_ptr<Dataset> CertificateDataset::overBaseStatement(const QList<Condition> &conditions) const
{
    auto rows = std::make_unique<Dataset>(m_desk.connectionName());
    rows->setSql(statementWith(conditions));
    bindInputs(*rows, conditions);
    return rows;
}

QVariantList CertificateDataset::compose(const RowView &row) const
{
    return composedFor(row, m_bound);
}

// Static and given its inputs explicitly, so a row can be composed from inputs other than those in
// m_bound. Values keep the order of composedColumns.
QVariantList CertificateDataset::composedFor(const RowView &row, const CertificateInputs &inputs)
{
    QVariantList out;
    for (const QString &text : composedColumns(factsOf(row), inputs))
        out << (text.isEmpty() ? QVariant() : QVariant(text));  // an empty text is no value, as stored texts
    return out;
}

CertificateDataset::Condition CertificateDataset::yearIs(const QString &year)
{
    return {QStringLiteral("AND ANO = :F_ANO"), {{QStringLiteral("F_ANO"), year}}};
}

CertificateDataset::Condition CertificateDataset::registrationIs(const QString &number)
{
    return {QStringLiteral("AND NUM_INSCRICAO = :F_NUM_INSCRICAO"), {{QStringLiteral("F_NUM_INSCRICAO"), number}}};
}

// F_NOME is passed to the search index and used again as the value's key, so the generated SQL and
// the bound pattern agree on the placeholder.
CertificateDataset::Condition CertificateDataset::nameContains(const QString &typed, Dialect dialect)
{
    // By rowid: the rows keep the table's order, as the statement has no ORDER BY.
    const searchindex::NameCondition name =
        searchindex::nameContains(dialect, typed, QStringLiteral("F_NOME"), QStringLiteral("EC.rowid"));
    return {QStringLiteral("AND ") + name.sql, {{QStringLiteral("F_NOME"), name.pattern}}};
}

CertificateDataset::Condition CertificateDataset::registrationAmong(const QStringList &numbers,
                                                                   std::optional<Dialect> dialect)
{
    // An empty list must match nothing; leaving the condition out would return every row instead.
    if (numbers.isEmpty())
        return {QStringLiteral("AND 1 = 0"), {}};
    // These dialects unpack a JSON array, so the whole list travels as one parameter whatever its
    // length. Other dialects, or an unknown one, need a placeholder per number and are therefore
    // limited below.
    if (dialect == Dialect::Sqlite || dialect == Dialect::PostgreSql) {
        const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(numbers)).toJson(QJsonDocument::Compact));
        // PostgreSQL: an array read once, so the key's index finds each number.
        const QString text = dialect == Dialect::Sqlite
            ? QStringLiteral("AND NUM_INSCRICAO IN (SELECT value FROM json_each(:F_INSCRICOES))")
            : QStringLiteral("AND NUM_INSCRICAO = ANY (ARRAY(SELECT json_array_elements_text(CAST(:F_INSCRICOES AS json))))");
        return {text, {{QStringLiteral("F_INSCRICOES"), list}}};
    }
    if (numbers.size() > maxBoundRegistrations)
        throw DbError(QStringLiteral("Registros demais para exibir de uma vez (%1; o limite é %2).")
                          .arg(numbers.size())
                          .arg(maxBoundRegistrations));
    Condition c;
    QStringList lists;
    // Splits the numbers into IN lists of at most registrationChunk entries. With chunks of n, 2n
    // + 1 numbers give three lists, the last holding one.
    for (qsizetype start = 0; start < numbers.size(); start += registrationChunk) {
        QStringList holders;
        const qsizetype end = std::min<qsizetype>(start + registrationChunk, numbers.size());
        for (qsizetype i = start; i < end; ++i) {
            // The index runs over the whole list and does not restart per chunk, which keeps the
            // placeholder names unique across lists.
            const QString name = QStringLiteral("F_INSCR_%1").arg(i);
            holders << QLatin1Char(':') + name;
            c.values.append({name, numbers[i]});
        }
        lists << QStringLiteral("NUM_INSCRICAO IN (%1)").arg(holders.join(QStringLiteral(", ")));
    }
    // The parentheses are needed because AND binds tighter than OR: without them, every list after
    // the first would match rows outside the campus.
    c.text = QStringLiteral("AND (") + lists.join(QStringLiteral("\n  OR ")) + QLatin1Char(')');
    return c;
}

} // namespace vellacor
