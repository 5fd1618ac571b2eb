#include "resultsimporter.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dberror.h"
#include "deadline.h"
#include "history.h"
#include "resultsfile.h"
#include "resultsline.h"
#include "schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace vellacor {

ReimportQuestion::~ReimportQuestion() = default;

ResultsImporter::ResultsImporter(CertificateDataset &certificates, QObject *parent)
    : QObject(parent), m_certificates(certificates)
{
}

bool ResultsImporter::isYearGiven(const QString &yearBox)
{
    return !yearBox.trimmed().isEmpty();
}

QStringList ResultsImporter::fileFilters()
{
    return {QStringLiteral("Documentos de texto (*.txt)"), QStringLiteral("Documentos de texto (*.csv)"),
            QStringLiteral("Todos os arquivos (*.*)")};
}

QString ResultsImporter::rejectionReason(LineCheck check)
{
    switch (check) {
    case LineCheck::Accepted: break;
    case LineCheck::NoRegistrationNumber: return QStringLiteral("sem número de inscrição");
    case LineCheck::NoName: return QStringLiteral("sem nome");
    case LineCheck::BadGrade: return QStringLiteral("nota que não é número");
    case LineCheck::RegistrationTooLong: return QStringLiteral("número de inscrição longo demais");
    case LineCheck::ControlCharacter: return QStringLiteral("caractere de controle");
    }
    return {};
}

QString ResultsImporter::summary() const
{
    if (m_dryRun)
        return QStringLiteral("Simulação: nada foi gravado.\n"
                              "Linhas lidas: %1\nNovas: %2\nExistentes: %3\nRejeitadas: %4\n")
            .arg(m_linesRead)
            .arg(m_rowsAdded)
            .arg(m_rowsOverwritten)
            .arg(m_linesRejected);
    return QStringLiteral("Linhas lidas: %1\nGravadas novas: %2\nSobrescritas: %3\nMantidas: %4\nRejeitadas: %5\n")
        .arg(m_linesRead)
        .arg(m_rowsAdded)
        .arg(m_rowsOverwritten)
        .arg(m_rowsKept)
        .arg(m_linesRejected);
}

ResultsImporter::Outcome ResultsImporter::importFile(const QString &path, const QString &year)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return Outcome::FileNotOpened;
    }
    return importLines(file, year);  // QFile closes the file on every way out
}

ResultsImporter::Outcome ResultsImporter::importLines(QIODevice &device, const QString &year)
{
    m_saved.clear();
    m_savedSet.clear();
    m_linesRead = m_rowsSaved = m_rowsAdded = m_rowsOverwritten = m_rowsKept = m_linesRejected = 0;
    m_linesListed = m_linesUnlisted = 0;
    m_stoppedAtLine = 0;
    m_error.clear();
    m_cancelRequested = false;
    m_runPolicy = m_existingRows;

    ResultsFileReader reader(device);
    m_encoding = reader.encoding();
    emit encodingFound(encodingName(m_encoding));
    const Outcome outcome = readLines(reader, year);
    if (m_linesUnlisted > 0)
        emit errorLine(unlistedLinesText(m_linesUnlisted));
    return outcome;
}

ResultsImporter::Outcome ResultsImporter::readLines(ResultsFileReader &reader, const QString &year)
{
    ResultsLayout layout = ResultsLayout::Short;
    try {
        const history::ImportRun importing(m_certificates.dataset().connectionName());
        prepareStatements();
        m_campusCode = Dataset::storedValue(m_campusField, m_certificates.campusCode());
        // The run writes through statements of its own, prepared once; the
        // certificate dataset is closed until the final view opens it, so the
        // grids and boxes bound to it are refreshed once, not on every line.
        m_certificates.dataset().close();
        while (!reader.atEnd()) {
            if (m_cancelRequested)
                break;
            QString text = reader.readLine();
            if (m_linesRead++ == 0 && isHeaderLine(text)) {
                layout = ResultsLayout::Long;
                // The line after the header takes its place; after a lone
                // header it is the empty line read at the end of the file.
                if (!reader.atEnd())
                    ++m_linesRead;
                text = reader.readLine();
            }
            if (reader.lastLineTooLong()) {
                reject(tooLongReason(), readableLine(text, reader.lastLineBytes()));
                emit progressed(m_linesRead, m_rowsSaved);
                continue;
            }
            const ResultsLine line = splitResultsLine(text, layout);
            const LineCheck check = checkResultsLine(line, registrationWidth());
            if (check != LineCheck::Accepted) {
                reject(rejectionReason(check), readableLine(text));
            } else if (const Saved saved = saveLine(line, year); saved == Saved::Failed) {
                m_stoppedAtLine = m_linesRead;
                emit progressed(m_linesRead, m_rowsSaved);
                // The rows saved before the failure are shown as at the end of the file.
                showFinalView(year);
                return Outcome::SaveFailed;
            } else if (saved == Saved::Stopped) {
                m_stoppedAtLine = m_linesRead;
                emit progressed(m_linesRead, m_rowsSaved);
                showFinalView(year);
                return Outcome::Stopped;
            }
            emit progressed(m_linesRead, m_rowsSaved);
        }
        showFinalView(year);
    } catch (const DbError &e) {
        m_error = e.message();
        return Outcome::Aborted;
    }
    return m_cancelRequested ? Outcome::Cancelled : Outcome::Completed;
}

QString ResultsImporter::readableLine(const QString &text, qint64 lineBytes)
{
    if (lineBytes > ResultsFileReader::maxLineBytes)
        return text.left(readableLength) + QStringLiteral("... (linha de %1 bytes, longa demais)").arg(lineBytes);
    if (text.size() > readableLength)
        return text.left(readableLength) + QStringLiteral("...");
    return text;
}

QString ResultsImporter::tooLongReason()
{
    return QStringLiteral("linha longa demais");
}

QString ResultsImporter::unlistedLinesText(int count)
{
    return QStringLiteral("... e mais %1 linhas com erro, não listadas.").arg(count);
}

void ResultsImporter::listLine(const QString &text)
{
    if (m_linesListed >= maxListedLines) {
        ++m_linesUnlisted;
        return;
    }
    ++m_linesListed;
    emit errorLine(text);
}

qsizetype ResultsImporter::registrationWidth()
{
    static const qsizetype width =
        schema::table(QStringLiteral("ENEM_CERTIFICADO"))->column(QStringLiteral("NUM_INSCRICAO"))->width;
    return width;
}

QSqlQuery ResultsImporter::prepared(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_certificates.dataset().connectionName(), false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(failedStatementText(q, m_certificates.dataset().connectionName()));
    return q;
}

void ResultsImporter::prepareStatements()
{
    // The columns a line writes, in their order, typed as the table stores them.
    const TableDef *table = schema::table(QStringLiteral("ENEM_CERTIFICADO"));
    m_columns.clear();
    QStringList names, marks, sets;
    for (const QString &column : certificateColumns()) {
        if (column == QLatin1String("ANO"))
            m_yearColumn = m_columns.size();
        m_columns << Dataset::schemaField(*table->column(column));
        names << column;
        marks << QStringLiteral("?");
        sets << column + QStringLiteral(" = ?");
    }
    m_campusField = Dataset::schemaField(*table->column(QStringLiteral("CODUNIDADE")));
    const QString key = QStringLiteral("where CODUNIDADE = ? and NUM_INSCRICAO = ? and ANO = ?");

    // Over every campus: a candidate imported anywhere for the year is asked
    // about; the current campus's row, among them, is what a confirmed line overwrites.
    m_existing = prepared(QStringLiteral("select CODUNIDADE from ENEM_CERTIFICADO where NUM_INSCRICAO = ? and ANO = ?"));
    m_insert = prepared(QStringLiteral("insert into ENEM_CERTIFICADO (%1, CODUNIDADE) values (%2, ?)")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    // REGISTROS is emptied: the registry text must be composed again.
    m_update = prepared(QStringLiteral("update ENEM_CERTIFICADO set REGISTROS = NULL, %1 ")
                            .arg(sets.join(QStringLiteral(", "))) + key);
}

void ResultsImporter::bind(QSqlQuery &q, int &position, const QVariant &stored, FieldType type) const
{
    q.bindValue(position++, Dataset::bindableValue(stored, type, m_certificates.dataset().dialect()));
}

ResultsImporter::CandidateRows ResultsImporter::candidateRows(const QVariant &number, const QVariant &year)
{
    int position = 0;
    bind(m_existing, position, number, FieldType::Text);
    bind(m_existing, position, year, FieldType::Text);
    const QString connection = m_certificates.dataset().connectionName();
    const ServerDeadline deadline(connection);  // a server that stops answering ends the wait
    if (!m_existing.exec())
        throw DbError(deadline.expired() ? ServerDeadline::message(connection)
                                         : failedStatementText(m_existing, connection));
    CandidateRows rows;
    while (m_existing.next()) {
        rows.any = true;
        if (Dataset::storedValue(m_campusField, m_existing.value(0)) == m_campusCode)
            rows.thisCampus = true;
    }
    if (m_existing.lastError().isValid())  // cut short: the campuses read may not be all
        throw DbError(cutReadText(deadline.expired() ? ServerDeadline::message(connection) : errorText(m_existing),
                                  connection));
    m_existing.finish();
    return rows;
}

void ResultsImporter::bindKey(QSqlQuery &q, int &position, const QVariant &number, const QVariant &year)
{
    bind(q, position, m_campusCode, m_campusField.type);
    bind(q, position, number, FieldType::Text);
    bind(q, position, year, FieldType::Text);
}

void ResultsImporter::writeRow(const QVariantList &stored, bool overwrite)
{
    QSqlQuery &q = overwrite ? m_update : m_insert;
    int position = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        bind(q, position, stored[i], m_columns[i].type);
    if (overwrite)
        bindKey(q, position, stored[numberColumn], stored[m_yearColumn]);
    else
        bind(q, position, m_campusCode, m_campusField.type);
    execSave(q, m_certificates.dataset().connectionName());
    const int affected = q.numRowsAffected();
    q.finish();
    if (overwrite && affected == 0)
        throw DbError(Dataset::changedElsewhereMessage());
}

void ResultsImporter::reject(const QString &reason, const QString &text)
{
    ++m_linesRejected;
    emit lineRejected(m_linesRead, reason, text);
    listLine(text);
}

QStringList ResultsImporter::reimportButtons()
{
    return {QStringLiteral("&Sim"), QStringLiteral("&Não"), QStringLiteral("Sim para &todos"),
            QStringLiteral("Não &para todos"), QStringLiteral("&Cancelar importação")};
}

bool ResultsImporter::overwrites(const ResultsLine &line, const QString &number)
{
    switch (m_runPolicy) {
    case ExistingRows::Ask: break;
    case ExistingRows::Overwrite: return true;
    case ExistingRows::Keep:
    case ExistingRows::Stop: return false;
    }
    if (!m_question)
        return false;
    emit aboutToAsk(m_linesRead, m_rowsSaved);
    // An answer for all holds for the rest of this run.
    switch (m_question->ask(*line.name(), number)) {
    case ReimportAnswer::Yes: return true;
    case ReimportAnswer::No: return false;
    case ReimportAnswer::YesToAll: m_runPolicy = ExistingRows::Overwrite; return true;
    case ReimportAnswer::NoToAll: m_runPolicy = ExistingRows::Keep; return false;
    case ReimportAnswer::CancelImport: requestCancel(); return false;
    }
    return false;
}

ResultsImporter::Saved ResultsImporter::saveLine(const ResultsLine &line, const QString &year)
{
    // The number and the year as they are stored: what the checks look for.
    const QVariant number = Dataset::storedValue(m_columns[numberColumn], *line.registrationNumber());
    const QVariant storedYear = Dataset::storedValue(m_columns[m_yearColumn], year);
    const QString key = number.toString();
    // A dry run saves nothing, so a candidate met earlier in the file counts
    // as existing, as the real run would find it.
    const bool metEarlier = m_dryRun && m_savedSet.contains(key);
    const CandidateRows rows = metEarlier ? CandidateRows{} : candidateRows(number, storedYear);
    const bool exists = metEarlier || rows.any;
    if (exists && m_existingRows == ExistingRows::Stop)
        return Saved::Stopped;
    // With no row of this campus (it exists in another), a confirmed line creates one.
    const bool overwrite = exists && !m_dryRun && rows.thisCampus;

    if (exists && !m_dryRun && !overwrites(line, *line.registrationNumber())) {
        if (!m_cancelRequested)
            ++m_rowsKept;
        return Saved::Skipped;
    }
    try {
        const QList<ColumnValue> values = certificateColumnValues(line, year);
        QVariantList stored;
        stored.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            stored << Dataset::storedValue(m_columns[i], values[i].value);
        if (!m_dryRun)
            writeRow(stored, overwrite);
    } catch (const DbError &e) {
        // The failed row is never stored; a dry run stops at it as the run would.
        m_error = saveFailureText(e.message());
        emit errorLine(m_error);  // listed always: it says why the run stopped
        return Saved::Failed;
    }
    ++(exists ? m_rowsOverwritten : m_rowsAdded);
    if (m_dryRun) {
        m_savedSet.insert(key);  // the final view stays empty: nothing was written
        return Saved::Yes;
    }
    ++m_rowsSaved;
    if (!m_savedSet.contains(key)) {
        m_savedSet.insert(key);
        m_saved << key;  // the final view looks for the number as it was stored
    }
    return Saved::Yes;
}

void ResultsImporter::showFinalView(const QString &year)
{
    m_certificates.applyFilter({CertificateDataset::yearIs(year), CertificateDataset::registrationAmong(m_saved, m_certificates.dataset().dialect())});
    m_certificates.AbrirCertificado();
}

} // namespace vellacor
