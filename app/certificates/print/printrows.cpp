/*
 * Reads the rows of a print in windows, on demand, and adds their composed columns. The open
 * certificate dataset supplies the keys, the order and the count, while the values come from a
 * second query for each window. Reading goes strictly forward: value() reads windows until the row
 * asked for is there, and readWhole() goes on to the end. The first failure is kept in m_failure
 * and stops further reading, so later rows answer with empty values.
 */
#include "printrows.h"

#include "certificatedataset.h"
#include "dataset.h"
#include "dberror.h"

#include <QHash>

#include <algorithm>

namespace vellacor {

namespace {

int columnsOfTheStatement(const Dataset &dataset)
{
    int columns = 0;
    for (const Field &f : dataset.fields())
        columns += f.calculated ? 0 : 1;
    return columns;
}

// The line feed keeps the two parts apart, so "12" with "3" and "1" with "23" give different keys.
// readWindow() takes the year back out of the key with section().
QString keyOf(const QString &registration, const QString &year)
{
    return registration + u'\n' + year;
}

// ANO is one of the years, each bound.
CertificateDataset::Condition yearAmong(const QStringList &years)
{
    CertificateDataset::Condition c;
    QStringList holders;
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QString name = QStringLiteral("W_ANO_%1").arg(i);
        holders << u':' + name;
        c.values.append({name, years[i]});
    }
    // Two years give "AND ANO IN (:W_ANO_0, :W_ANO_1)" with two bound values.
    c.text = QStringLiteral("AND ANO IN (%1)").arg(holders.join(QStringLiteral(", ")));
    return c;
}

} // namespace

PrintRows::PrintRows(const CertificateDataset &certificates)
    : m_certificates(certificates), m_fields(certificates.dataset()), m_inputs(certificates.currentInputs()),
      m_columns(columnsOfTheStatement(certificates.dataset())), m_count(certificates.dataset().rowCount())
{
    // The first window is read here so that a broken query surfaces as an exception before a page
    // exists. Failures in later windows are not thrown but wait in m_failure for readWhole().
    readUpTo(0);
    if (!m_failure.isEmpty())
        throw DbError(m_failure);
}

QList<NamedCandidate> PrintRows::unfinishedCandidates() const
{
    const int city = m_fields.fieldIndex(QStringLiteral("CIDADENASC")), birth = m_fields.fieldIndex(QStringLiteral("DT_NASC"));
    const int number = m_fields.fieldIndex(QStringLiteral("NUM_INSCRICAO")),
              name = m_fields.fieldIndex(QStringLiteral("NOME_INTERESSADO"));
    QList<NamedCandidate> unfinished;
    for (int row = 0; row < m_count; ++row)
        if (m_fields.valueAt(row, city).toString().trimmed().isEmpty() || m_fields.valueAt(row, birth).isNull())
            unfinished.append({m_fields.valueAt(row, number).toString(), m_fields.valueAt(row, name).toString()});
    return unfinished;
}

// The next window of candidates, by their keys, in the dataset's order.
void PrintRows::readWindow() const
{
    // With 150 candidates the windows cover rows 0 to 63, 64 to 127 and 128 to 149.
    const int first = int(m_rows.size()), end = std::min(first + Window, m_count);
    const int numberAt = m_fields.fieldIndex(QStringLiteral("NUM_INSCRICAO")),
              yearAt = m_fields.fieldIndex(QStringLiteral("ANO"));
    QStringList keys, numbers, years;
    for (int row = first; row < end; ++row) {
        const QString number = m_fields.valueAt(row, numberAt).toString(), year = m_fields.valueAt(row, yearAt).toString();
        keys << keyOf(number, year);
        numbers << number;
        if (!years.contains(year))
            years << year;
    }
    // Numbers and years are filtered separately, so the query can also return a pair that was not
    // asked for, such as number A in the year of candidate B. Looking rows up by the joint key
    // drops those, and makes the order of the query's result irrelevant.
    QHash<QString, QVariantList> found;
    try {
        const std::unique_ptr<Dataset> window = m_certificates.overBaseStatement(
            {CertificateDataset::registrationAmong(numbers, m_fields.dialect()), yearAmong(years)});
        window->open();
        // numberAt, yearAt and m_columns come from the grid's dataset but index the window's rows,
        // so a different column count would put values under the wrong fields.
        if (window->fieldCount() != m_columns)
            throw DbError(QStringLiteral("A consulta da impressão mudou de colunas; pesquise de novo."));
        for (int r = 0; r < window->rowCount(); ++r) {
            QVariantList values;
            values.reserve(m_columns);
            for (int i = 0; i < m_columns; ++i)
                values.append(window->valueAt(r, i));
            found.insert(keyOf(values.at(numberAt).toString(), values.at(yearAt).toString()), values);
        }
    } catch (const DbError &e) {
        m_failure = e.message() + QStringLiteral("\nCandidatos lidos: %1 de %2.").arg(first).arg(m_count);
        return;
    }
    // Rows are appended in the grid's order, because the position in m_rows is the row number. On
    // a missing candidate the rows before it stay readable, and nothing after it is stored.
    for (int i = 0; i < keys.size(); ++i) {
        const auto row = found.constFind(keys[i]);
        if (row == found.cend()) {
            m_failure = QStringLiteral("O candidato de inscrição %1 (%2) não está mais no banco de dados: pesquise "
                                       "de novo antes de imprimir.")
                            .arg(numbers[i], keys[i].section(u'\n', 1));
            return;
        }
        m_rows.append(*row);
    }
}

bool PrintRows::readUpTo(int row) const
{
    // A pass either appends at least one row or sets m_failure, so the loop ends.
    while (m_failure.isEmpty() && m_rows.size() <= row && m_rows.size() < m_count)
        readWindow();
    return row < m_rows.size();
}

QString PrintRows::readWhole()
{
    readUpTo(m_count - 1);
    return m_failure;
}

const QVariantList &PrintRows::composed(int row) const
{
    // One composed row is kept, since a page asks for many fields of the same row. The returned
    // reference holds that row only until another row is composed.
    if (row != m_composedRow) {
        QVariantList values = m_rows.row(row);
        // The stored row has just the statement's columns; empty values fill the places of the
        // calculated ones, so that the view has a value for each field index.
        while (values.size() < m_fields.fieldCount())
            values.append(QVariant());
        m_composed = CertificateDataset::composedFor(RowView(m_fields, values), m_inputs);
        m_composedRow = row;
    }
    return m_composed;
}

QVariant PrintRows::value(int row, const QString &field) const
{
    const int index = m_fields.fieldIndex(field);
    if (index < 0 || row < 0 || row >= m_count || !readUpTo(row))
        return {};
    // Stored columns come first. With 20 of them, field index 23 is element 3 of the composed
    // list. This relies on the calculated fields following the statement's own in the dataset.
    if (index < m_columns)
        return m_rows.value(row, index);
    return composed(row).value(index - m_columns);
}

QString PrintRows::text(int row, const QString &field) const
{
    const int index = m_fields.fieldIndex(field);
    return index < 0 ? QString() : vellacor::text::fromValue(value(row, field), m_fields.field(index).type);
}

} // namespace vellacor
