#include "printrows.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dataset.h"
#include "dberror.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>

namespace vellacor {

QString withoutBirthData()
{
    return QStringLiteral("X.CIDADENASC IS NULL OR TRIM(X.CIDADENASC) IS NULL OR TRIM(X.CIDADENASC) = '' "
                          "OR X.DT_NASC IS NULL");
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

PrintRows::PrintRows(const CertificateDataset &certificates)
    : m_fields(certificates.dataset()), m_inputs(certificates.currentInputs()),
      m_columns(columnsOfTheStatement(certificates.dataset())),
      m_query(QSqlDatabase::database(certificates.dataset().connectionName(), false))
{
    const QString connection = m_fields.connectionName();
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    const bool ownTransaction = db.transaction();  // none when the caller's is open: the read joins it
    try {
        if (ownTransaction && m_fields.dialect() == Dialect::PostgreSql) {
            QSqlQuery snapshot(db);
            if (!snapshot.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY")))
                throw DbError(failedStatementText(snapshot, connection));
        }
        const std::unique_ptr<Dataset> counted = certificates.overCurrentRows(
            QStringLiteral("SELECT COUNT(*) AS LINHAS, SUM(CASE WHEN %2 THEN 1 ELSE 0 END) AS INCOMPLETAS "
                           "FROM (%1) X")
                .arg(QStringLiteral("%1"), withoutBirthData()));
        counted->open();
        m_count = counted->valueAt(0, 0).toInt();
        m_unfinished = counted->valueAt(0, 1).toInt();

        const std::unique_ptr<Dataset> statement = certificates.overCurrentRows(QStringLiteral("%1"));
        // PostgreSQL's driver holds a forward-only result on the session until
        // it is read to its end, so no other statement could run meanwhile;
        // its whole result is taken at once instead, and only the rows asked
        // for are made values. Other engines step through the result.
        m_query.setForwardOnly(m_fields.dialect() != Dialect::PostgreSql);
        if (!m_query.prepare(positionalForm(statement->sql()).sql))
            throw DbError(failedStatementText(m_query, connection));
        const QVariantList values = statement->boundValues();
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        // SQLite takes its snapshot at the first step, which exec makes.
        if (!m_query.exec())
            throw DbError(failedStatementText(m_query, connection));
        if (m_query.record().count() != m_columns)
            throw DbError(QStringLiteral("A consulta da impressão mudou de colunas; pesquise de novo."));
        m_reading = true;
        readUpTo(0);
        if (!m_failure.isEmpty())
            throw DbError(m_failure);
        if (ownTransaction && !db.commit())
            throw DbError(failedTransactionText(connection));
    } catch (...) {
        m_query.finish();
        if (ownTransaction)
            db.rollback();
        throw;
    }
}

PrintRows::~PrintRows() = default;

void PrintRows::readNext() const
{
    if (!m_query.next()) {
        if (m_query.lastError().isValid())
            m_failure = QStringLiteral("A leitura foi interrompida depois de %1 de %2 candidatos. %3")
                            .arg(m_rows.size())
                            .arg(m_count)
                            .arg(failedStatementText(m_query, m_fields.connectionName()));
        else if (m_rows.size() < m_count)
            m_failure = changedMessage();
        endRead();
        return;
    }
    if (m_rows.size() == m_count) {  // a row past the count
        m_failure = changedMessage();
        endRead();
        return;
    }
    QVariantList row;
    row.reserve(m_columns);
    for (int i = 0; i < m_columns; ++i)
        row.append(Dataset::normalised(m_query.value(i), m_fields.field(i).type));
    m_rows.append(row);
}

bool PrintRows::readUpTo(int row) const
{
    // A few rows ahead, so pages in a row read in batches; a print no
    // longer than that is read whole at once.
    const qsizetype until = std::min<qsizetype>(qsizetype(row) + 1 + ReadAhead, m_count);
    while (m_reading && m_rows.size() < until)
        readNext();
    // Past the last row counted, the engine must confirm the end.
    while (m_reading && m_rows.size() >= m_count)
        readNext();
    return row < m_rows.size();
}

void PrintRows::endRead() const
{
    m_reading = false;
    m_query.finish();
}

QString PrintRows::changedMessage() const
{
    return QStringLiteral("Os candidatos da impressão mudaram enquanto ela era lida: eram %1.").arg(m_count);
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
