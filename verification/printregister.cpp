/*
 * Keeps a register of printed documents in ENEM_EMISSOES: rows are added in batches, read back by
 * code or by candidate, and marked as cancelled without being deleted. Both reads share one SELECT
 * and one row-to-record conversion, while the two writes take their timestamps from the database
 * server's clock. Cancelling first looks the code up, then updates the row. Failures are thrown as
 * DbError, and the connection is found by name, so it must already be open for the writes.
 */
#include "printregister.h"

#include "connection.h"
#include "dataset.h"
#include "dberror.h"
#include "schema.h"

#include <QSqlQuery>

namespace vellacor::verification {
namespace {

// Gives an SQL expression, not a value: it is spliced into the statement text, since a bound
// parameter would arrive as a plain string and not be evaluated.
QString serverNow(Dialect dialect)
{
    switch (dialect) {
    case Dialect::Sqlite: return QStringLiteral("datetime('now', 'localtime')");
    case Dialect::PostgreSql: return QStringLiteral("LOCALTIMESTAMP(0)");
    case Dialect::Oracle: return QStringLiteral("SYSDATE");
    }
    return {};
}

// Empty texts are stored as no value, as everywhere in the data layer.
QVariant textValue(const QString &s)
{
    // The null carries the string type, so the driver still knows what kind of parameter it binds.
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// The LEFT JOIN keeps records whose campus has no row in DOLM_UNIDADES; their NOMEUNIDADE is null.
// The trailing space lets callers append a WHERE clause directly.
const QString SelectRecords = QStringLiteral(
    "SELECT E.CODIGO, E.NUM_INSCRICAO, E.ANO, E.CODUNIDADE, E.DOCUMENTO, E.VIA, E.DATA_EMISSAO, "
    "E.NOME_IMPRESSO, E.MOMENTO, E.NUMMATRIC, E.ESTACAO, E.CANCELADO_EM, E.MOTIVO_CANCELAMENTO, "
    "U.NOMEUNIDADE FROM ENEM_EMISSOES E LEFT JOIN DOLM_UNIDADES U ON U.CODUNIDADE = E.CODUNIDADE ");

// The register's moments are the database server's wall-clock time, read
// back as that same day and time.
QDateTime asLocalMoment(const QVariant &v)
{
    // Date and time are taken apart and rebuilt without the driver's zone, so 14:30 marked as UTC
    // stays 14:30 and is not shifted. A null column gives an invalid QDateTime.
    const QDateTime t = v.toDateTime();
    return t.isValid() ? QDateTime(t.date(), t.time()) : QDateTime();
}

// Reads the dataset's current row, so the caller must have placed it on one.
PrintRecord recordAt(const Dataset &ds)
{
    PrintRecord r;
    r.code = ds.value("CODIGO").toString();
    r.registration = ds.value("NUM_INSCRICAO").toString();
    r.year = ds.value("ANO").toString();
    r.campus = ds.value("CODUNIDADE").toInt();
    r.document = ds.value("DOCUMENTO").toString();
    r.copy = ds.value("VIA").toString();
    r.issueDate = ds.value("DATA_EMISSAO").toString();
    r.printedName = ds.value("NOME_IMPRESSO").toString();
    r.printedAt = asLocalMoment(ds.value("MOMENTO"));
    r.user = ds.value("NUMMATRIC").toLongLong();
    r.workstation = ds.value("ESTACAO").toString();
    r.cancelledAt = asLocalMoment(ds.value("CANCELADO_EM"));
    r.cancelReason = ds.value("MOTIVO_CANCELAMENTO").toString();
    r.campusName = ds.value("NOMEUNIDADE").toString();
    return r;
}

} // namespace

PrintRegister::PrintRegister(const QString &connectionName) : m_connection(connectionName) {}

PrintRegister::~PrintRegister() = default;

void PrintRegister::record(const QList<PrintEntry> &entries, qint64 user, const QString &workstation) const
{
    // An empty batch leaves before any transaction is begun.
    if (entries.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const Dialect dialect = dialectOf(m_connection);
    QSqlQuery q(db);
    const QString sql = QStringLiteral(
        "INSERT INTO ENEM_EMISSOES (CODIGO, NUM_INSCRICAO, ANO, CODUNIDADE, DOCUMENTO, VIA, DATA_EMISSAO, "
        "NOME_IMPRESSO, MOMENTO, NUMMATRIC, ESTACAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, %1, ?, ?)")
                            .arg(serverNow(dialect));
    if (!db.transaction())
        throw DbError(failedTransactionText(m_connection));
    try {
        if (!q.prepare(sql))
            throw DbError(failedStatementText(q, m_connection));
        // The order must match the ten placeholders. MOMENTO is filled by the SQL expression and
        // takes none, so index 7 is NOME_IMPRESSO and index 8 is already NUMMATRIC.
        for (const PrintEntry &e : entries) {
            const QVariantList values{e.code, textValue(e.registration), textValue(e.year), e.campus,
                                      textValue(e.document), textValue(e.copy), textValue(e.issueDate),
                                      textValue(e.printedName), user, textValue(workstation)};
            for (int i = 0; i < values.size(); ++i)
                q.bindValue(i, values[i]);
            if (!q.exec())
                throw DbError(failedStatementText(q, m_connection));
        }
        if (!db.commit())
            throw DbError(failedTransactionText(m_connection));
    } catch (...) {
        // Reached from a failed prepare, insert or commit alike, so one bad entry leaves none of
        // the batch stored.
        db.rollback();
        throw;
    }
}

QString PrintRegister::lookupStatement()
{
    return SelectRecords + QStringLiteral("WHERE E.CODIGO = :CODIGO");
}

// The dataset is created at the first call and kept for later ones, so even this const method
// changes shared state.
std::optional<PrintRecord> PrintRegister::find(const QString &code) const
{
    if (!m_lookup) {
        m_lookup = std::make_unique<Dataset>(m_connection);
        m_lookup->setSql(lookupStatement());
    }
    Dataset &ds = *m_lookup;
    // The previous call leaves the dataset open on its result; it is closed before the new code is
    // set.
    ds.close();
    ds.setParam("CODIGO", code);
    ds.open();
    if (ds.isEmpty())
        return std::nullopt;
    return recordAt(ds);
}

// Newest first; the code settles the order of prints that share a moment, as a batch recorded
// within one second can.
QList<PrintRecord> PrintRegister::forCandidate(const QString &registration, const QString &year, int campus) const
{
    Dataset ds(m_connection);
    ds.setSql(SelectRecords + QStringLiteral("WHERE E.NUM_INSCRICAO = :NUM_INSCRICAO AND E.ANO = :ANO "
                                             "AND E.CODUNIDADE = :CODUNIDADE ORDER BY E.MOMENTO DESC, E.CODIGO"));
    ds.setParam("NUM_INSCRICAO", registration);
    ds.setParam("ANO", year);
    ds.setParamType("CODUNIDADE", FieldType::Integer);
    ds.setParam("CODUNIDADE", campus);
    ds.open();
    QList<PrintRecord> out;
    for (int row = 0; row < ds.rowCount(); ++row) {
        ds.setCurrentRow(row);
        out << recordAt(ds);
    }
    return out;
}

void PrintRegister::cancel(const QString &code, const QString &reason) const
{
    // The trimmed text is what gets measured and stored, so a reason of blanks alone is refused.
    const QString kept = reason.trimmed();
    if (kept.isEmpty())
        throw DbError(QStringLiteral("Informe o motivo do cancelamento."));
    // Checked here, as no engine may cut it or keep more than the column
    // holds (SQLite would keep any length, PostgreSQL refuse it in its own words).
    const qsizetype length = kept.toUcs4().size();
    // The length counts code points, not UTF-16 units: a character outside the basic plane takes
    // two QChars but counts as one.
    const int width = schema::table(QStringLiteral("ENEM_EMISSOES"))->column(QStringLiteral("MOTIVO_CANCELAMENTO"))->width;
    if (length > width)
        throw DbError(QStringLiteral("O motivo do cancelamento tem %1 caracteres; cabem no máximo %2.")
                          .arg(length)
                          .arg(width));
    // This lookup lets an unknown code and an already cancelled one get different messages.
    const auto existing = find(code);
    if (!existing)
        throw DbError(QStringLiteral("Código de verificação não encontrado."));
    if (existing->cancelled())
        throw DbError(QStringLiteral("Esta emissão já foi cancelada."));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("UPDATE ENEM_EMISSOES SET CANCELADO_EM = %1, MOTIVO_CANCELAMENTO = ? "
                                  "WHERE CODIGO = ? AND CANCELADO_EM IS NULL")
                       .arg(serverNow(dialectOf(m_connection)))))
        throw DbError(failedStatementText(q, m_connection));
    q.bindValue(0, kept);
    q.bindValue(1, code);
    if (!q.exec())
        throw DbError(failedSaveText(q, m_connection));
    // Another session may cancel between the lookup and the update; the IS NULL condition then
    // matches no row, and the first cancellation's moment and reason stay.
    if (q.numRowsAffected() != 1)
        throw DbError(QStringLiteral("Esta emissão já foi cancelada."));
}

} // namespace vellacor::verification
