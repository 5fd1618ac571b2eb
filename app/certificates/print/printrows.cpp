#include "printrows.h"

#include "certificatedataset.h"
#include "connection.h"
#include "cursor.h"
#include "dataset.h"
#include "dberror.h"

#include <QSqlDatabase>

#include <algorithm>

namespace vellacor {

QString withoutBirthData()
{
    // 1 or 0, never null on any engine (Oracle reads '' as null).
    return QStringLiteral("CASE WHEN X.DT_NASC IS NOT NULL AND LENGTH(TRIM(X.CIDADENASC)) > 0 THEN 0 ELSE 1 END");
}

namespace {

int columnsOfTheStatement(const Dataset &dataset)
{
    int columns = 0;
    for (const Field &f : dataset.fields())
        columns += f.calculated ? 0 : 1;
    return columns;
}

} // namespace

PrintRows::PrintRows(const CertificateDataset &certificates, bool nameUnfinished)
    : m_fields(certificates.dataset()), m_inputs(certificates.currentInputs()),
      m_columns(columnsOfTheStatement(certificates.dataset())),
      m_statement(certificates.overCurrentRows(QStringLiteral("%1")))
{
    const QString connection = m_fields.connectionName();
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // On SQLite the count and the read share one snapshot: the read's first
    // step is taken inside the transaction and keeps it once committed.
    // Elsewhere the read confirms the count at its end.
    const bool ownTransaction = m_fields.dialect() == Dialect::Sqlite && db.transaction();
    try {
        const std::unique_ptr<Dataset> counted = certificates.overCurrentRows(
            QStringLiteral("SELECT COUNT(*) AS LINHAS, %2 AS INCOMPLETAS FROM (%1) X")
                .arg(QStringLiteral("%1"), nameUnfinished ? QStringLiteral("SUM(%1)").arg(withoutBirthData())
                                                          : QStringLiteral("0")));
        counted->open();
        m_count = counted->valueAt(0, 0).toInt();
        m_unfinished = counted->valueAt(0, 1).toInt();
        if (nameUnfinished && m_unfinished > 0) {
            const std::unique_ptr<Dataset> unfinished = certificates.overCurrentRows(
                QStringLiteral("SELECT X.NUM_INSCRICAO, X.NOME_INTERESSADO FROM (%1) X WHERE ") + withoutBirthData()
                + QStringLiteral(" = 1"));
            unfinished->open();
            for (int row = 0; row < unfinished->rowCount(); ++row)
                m_unfinishedCandidates.append(
                    {unfinished->valueAt(row, 0).toString(), unfinished->valueAt(row, 1).toString()});
        }
        m_cursor = std::make_unique<Cursor>(*m_statement);
        if (m_cursor->fieldCount() != m_columns)
            throw DbError(QStringLiteral("A consulta da impressão mudou de colunas; pesquise de novo."));
        readUpTo(0);
        if (!m_failure.isEmpty())
            throw DbError(m_failure);
        if (ownTransaction && !db.commit())
            throw DbError(failedTransactionText(connection));
    } catch (...) {
        m_cursor.reset();
        if (ownTransaction)
            db.rollback();
        throw;
    }
}

PrintRows::~PrintRows() = default;

void PrintRows::readNext() const
{
    const QString changed =
        QStringLiteral("Os candidatos da impressão mudaram enquanto ela era lida: eram %1.").arg(m_count);
    try {
        if (!m_cursor->next()) {
            endRead(m_rows.size() < m_count ? changed : QString());
            return;
        }
    } catch (const DbError &e) {
        endRead(e.message() + QStringLiteral("\nCandidatos lidos: %1 de %2.").arg(m_rows.size()).arg(m_count));
        return;
    }
    if (m_rows.size() == m_count) {  // a row past the count
        endRead(changed);
        return;
    }
    QVariantList row;
    row.reserve(m_columns);
    for (int i = 0; i < m_columns; ++i)
        row.append(m_cursor->value(i));
    m_rows.append(row);
}

bool PrintRows::readUpTo(int row) const
{
    // A few rows ahead, so pages in a row read in batches; a print no
    // longer than that is read whole at once.
    const qsizetype until = std::min<qsizetype>(qsizetype(row) + 1 + ReadAhead, m_count);
    while (m_cursor && m_rows.size() < until)
        readNext();
    // Past the last row counted, the engine must confirm the end.
    while (m_cursor && m_rows.size() >= m_count)
        readNext();
    return row < m_rows.size();
}

void PrintRows::endRead(const QString &failure) const
{
    m_cursor.reset();
    if (m_failure.isEmpty())
        m_failure = failure;
}

QString PrintRows::readWhole()
{
    readUpTo(m_count - 1);
    return m_failure;
}

const QVariantList &PrintRows::composed(int row) const
{
    if (row != m_composedRow) {
        QVariantList values = m_rows.row(row);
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
