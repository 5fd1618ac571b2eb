#include "resultsimporter.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dberror.h"
#include "history.h"
#include "resultsfile.h"
#include "resultsline.h"
#include "schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace vellacor {

namespace {

// A text that appears in no message of its own: a run that stopped says what
// was saved, and when nothing was, says so.
QString nothingSavedText()
{
    return QStringLiteral("Nada foi gravado.");
}

// A unique key violated by an insert that has no way to skip it (Oracle,
// whose inserts take no ON CONFLICT clause).
bool isUniqueViolation(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("1") || error.text().contains(QLatin1String("ORA-00001"));
}

} // namespace

ReimportQuestion::~ReimportQuestion() = default;

ResultsImporter::Counts &ResultsImporter::Counts::operator+=(const Counts &other)
{
    added += other.added;
    overwritten += other.overwritten;
    kept += other.kept;
    saved += other.saved;
    return *this;
}

// Numbers of up to 17 digits are kept as one integer with their length
// (so "012" and "12" stay apart); anything else as text.
std::optional<quint64> ResultsImporter::NumberSet::packed(const QString &number)
{
    if (number.isEmpty() || number.size() > 17)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : number) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return quint64(number.size()) << 59 | value;
}

bool ResultsImporter::NumberSet::contains(const QString &number) const
{
    const std::optional<quint64> key = packed(number);
    return key ? m_packed.contains(*key) : m_others.contains(number);
}

void ResultsImporter::NumberSet::insert(const QString &number)
{
    if (const std::optional<quint64> key = packed(number))
        m_packed.insert(*key);
    else
        m_others.insert(number);
}

void ResultsImporter::NumberSet::clear()
{
    m_packed = {};
    m_others = {};
}

ResultsImporter::ResultsImporter(CertificateDataset &certificates, QObject *parent)
    : QObject(parent), m_certificates(certificates)
{
}

ResultsImporter::~ResultsImporter() = default;

void ResultsImporter::setGroupLimits(int lines, int milliseconds)
{
    m_groupLines = std::max(1, lines);
    m_groupMilliseconds = std::max(0, milliseconds);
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
            .arg(m_done.added)
            .arg(m_done.overwritten)
            .arg(m_linesRejected);
    return QStringLiteral("Linhas lidas: %1\nGravadas novas: %2\nSobrescritas: %3\nMantidas: %4\nRejeitadas: %5\n")
        .arg(m_linesRead)
        .arg(m_done.added)
        .arg(m_done.overwritten)
        .arg(m_done.kept)
        .arg(m_linesRejected);
}

QString ResultsImporter::endOfRunText(const QString &rejectedListName) const
{
    QString text;
    if (m_stoppedAtLine > 0)
        text += QStringLiteral("Importação parada na linha %1.\n\n").arg(m_stoppedAtLine);
    text += summary();
    if (m_linesRejected > 0)
        text += QStringLiteral("\nAs linhas rejeitadas estão em \"%1\", cada uma com o seu número no arquivo e o "
                               "motivo.\n")
                    .arg(rejectedListName);
    return text;
}

ResultsImporter::Outcome ResultsImporter::importFile(const QString &path, const QString &year)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        resetRun();
        m_error = file.errorString();
        return Outcome::FileNotOpened;
    }
    return importLines(file, year);  // QFile closes the file on every way out
}

void ResultsImporter::resetRun()
{
    m_saved.clear();
    m_savedSet.clear();
    m_done = {};
    m_linesRead = m_linesRejected = 0;
    m_linesListed = m_linesUnlisted = 0;
    m_stoppedAtLine = 0;
    m_error.clear();
    m_cancelRequested = false;
    m_runPolicy = m_existingRows;
    m_group.clear();
    m_groupOpen = false;
    m_replaying = false;
}

ResultsImporter::Outcome ResultsImporter::importLines(QIODevice &device, const QString &year)
{
    resetRun();
    ResultsFileReader reader(device);
    m_encoding = reader.encoding();
    if (const std::optional<ReadRefusal> &refusal = reader.refusal()) {  // found before the first line
        m_error = refusal->message + QLatin1Char(' ') + nothingSavedText();
        return Outcome::FileRefused;
    }
    emit encodingFound(encodingName(m_encoding));
    const Outcome outcome = readLines(reader, year);
    if (m_linesUnlisted > 0)
        emit errorLine(unlistedLinesText(m_linesUnlisted));
    return outcome;
}

ResultsImporter::Outcome ResultsImporter::readLines(ResultsFileReader &reader, const QString &year)
{
    ResultsLayout layout = ResultsLayout::Short;
    Outcome outcome = Outcome::Completed;
    // The rows written while it lives are recorded in the history as imported.
    std::optional<history::ImportRun> importing;
    try {
        importing.emplace(connectionName());
        prepareStatements();
        m_campusCode = Dataset::storedValue(m_campusField, m_certificates.campusCode());
    } catch (const DbError &e) {
        m_error = e.message();
        return Outcome::Aborted;
    }
    // The run writes through statements of its own, prepared once; the
    // certificate dataset is closed until the final view opens it, so the
    // grids and boxes bound to it are refreshed once, not on every line.
    m_certificates.dataset().close();
    while (outcome == Outcome::Completed && !reader.atEnd() && !m_cancelRequested) {
        QString text = reader.readLine();
        if (!reader.refusal() && m_linesRead++ == 0 && isHeaderLine(text)) {
            layout = ResultsLayout::Long;
            // The line after the header takes its place; after a lone
            // header it is the empty line read at the end of the file.
            if (!reader.atEnd())
                ++m_linesRead;
            text = reader.readLine();
        }
        if (const std::optional<ReadRefusal> &refusal = reader.refusal()) {  // a sequential input shows it late
            m_error = refusal->message;
            m_stoppedAtLine = refusal->line;
            outcome = Outcome::FileRefused;
            break;
        }
        const ResultsLine line = splitResultsLine(text, layout);
        const LineCheck check = checkResultsLine(line, registrationWidth());
        if (check != LineCheck::Accepted) {
            reject(rejectionReason(check), readableLine(text));
        } else {
            switch (saveLine(line, year)) {
            case Step::Done:
            case Step::Cancel: break;
            case Step::Stop: outcome = Outcome::Stopped; break;
            case Step::CheckFailed: outcome = Outcome::Aborted; break;
            case Step::WriteFailed:
            case Step::GroupLost: outcome = Outcome::SaveFailed; break;
            }
        }
        if (outcome == Outcome::Completed && inGroup() && groupIsDue() && !commitGroup())
            outcome = Outcome::SaveFailed;
        if (outcome == Outcome::Completed && !inGroup())
            reportProgress();
    }
    return finish(outcome, year);
}

ResultsImporter::Outcome ResultsImporter::finish(Outcome outcome, const QString &year)
{
    // What the group holds was done before the run stopped: it is kept.
    if (inGroup() && !commitGroup())
        outcome = Outcome::SaveFailed;
    if (outcome == Outcome::SaveFailed)
        emit errorLine(m_error);  // listed always: it says why the run stopped
    if (outcome == Outcome::Completed && m_cancelRequested)
        outcome = Outcome::Cancelled;
    if (outcome == Outcome::FileRefused && m_done.saved == 0)
        m_error += QLatin1Char(' ') + nothingSavedText();
    reportProgress();
    if (!m_finalView)
        return outcome;
    try {
        // The rows saved before a stop are shown as at the end of the file.
        showFinalView(year);
    } catch (const DbError &e) {
        if (outcome == Outcome::Completed || outcome == Outcome::Cancelled) {
            m_error = e.message();
            outcome = Outcome::Aborted;
        }
    }
    return outcome;
}

QString ResultsImporter::readableLine(const QString &text)
{
    if (text.size() > readableLength)
        return text.left(readableLength) + QStringLiteral("...");
    return text;
}

QString ResultsImporter::rejectedLineText(int lineNumber, const QString &reason, const QString &text)
{
    return QStringLiteral("linha %1: %2: %3").arg(lineNumber).arg(reason, text);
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

QString ResultsImporter::connectionName() const
{
    return m_certificates.dataset().connectionName();
}

QSqlQuery ResultsImporter::prepared(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(connectionName(), false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(failedStatementText(q, connectionName()));
    return q;
}

void ResultsImporter::prepareStatements()
{
    m_generation = connectionGeneration(connectionName());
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
    // The current campus's row made meanwhile by another desk is no error:
    // the insert then writes nothing, and the line is handled as existing.
    const bool skipsExisting = m_certificates.dataset().dialect() != Dialect::Oracle;
    m_insert = prepared(QStringLiteral("insert into ENEM_CERTIFICADO (%1, CODUNIDADE) values (%2, ?)%3")
                            .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                                 skipsExisting ? QStringLiteral(" on conflict do nothing") : QString()));
    // REGISTROS is emptied: the registry text must be composed again.
    m_update = prepared(QStringLiteral("update ENEM_CERTIFICADO set REGISTROS = NULL, %1 ")
                            .arg(sets.join(QStringLiteral(", "))) + key);
}

// Statements prepared on a session that was lost belong to no session now;
// a connection that could not be opened again is tried once more here.
void ResultsImporter::preparedForThisSession()
{
    if (!QSqlDatabase::database(connectionName(), false).isOpen()) {
        reopenIfLost(connectionName());
        const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (!db.isOpen())
            throw DbError(db.lastError().text().trimmed());
    }
    if (connectionGeneration(connectionName()) != m_generation)
        prepareStatements();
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
    if (!m_existing.exec())
        throw DbError(failedStatementText(m_existing, connectionName()));
    CandidateRows rows;
    while (m_existing.next()) {
        rows.any = true;
        if (Dataset::storedValue(m_campusField, m_existing.value(0)) == m_campusCode)
            rows.thisCampus = true;
    }
    m_existing.finish();
    return rows;
}

void ResultsImporter::bindKey(QSqlQuery &q, int &position, const QVariant &number, const QVariant &year)
{
    bind(q, position, m_campusCode, m_campusField.type);
    bind(q, position, number, FieldType::Text);
    bind(q, position, year, FieldType::Text);
}

bool ResultsImporter::insertRow(const QVariantList &stored)
{
    int position = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        bind(m_insert, position, stored[i], m_columns[i].type);
    bind(m_insert, position, m_campusCode, m_campusField.type);
    if (!m_insert.exec()) {
        if (isUniqueViolation(m_insert.lastError()))
            return false;
        throw DbError(failedSaveText(m_insert, connectionName()));
    }
    const int affected = m_insert.numRowsAffected();
    m_insert.finish();
    return affected != 0;
}

void ResultsImporter::updateRow(const QVariantList &stored)
{
    int position = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        bind(m_update, position, stored[i], m_columns[i].type);
    bindKey(m_update, position, stored[numberColumn], stored[m_yearColumn]);
    if (!m_update.exec())
        throw DbError(failedSaveText(m_update, connectionName()));
    const int affected = m_update.numRowsAffected();
    m_update.finish();
    if (affected == 0)
        throw DbError(Dataset::changedElsewhereMessage());
}

void ResultsImporter::reject(const QString &reason, const QString &text)
{
    GroupEntry entry;
    entry.rejected = true;
    entry.line.lineNumber = m_linesRead;
    entry.reason = reason;
    entry.text = text;
    if (inGroup())
        m_group << entry;  // told with the group, as the lines around it
    else
        tellRejected(entry);
}

void ResultsImporter::tellRejected(const GroupEntry &entry)
{
    ++m_linesRejected;
    emit lineRejected(entry.line.lineNumber, entry.reason, entry.text);
    listLine(rejectedLineText(entry.line.lineNumber, entry.reason, entry.text));
}

QStringList ResultsImporter::reimportButtons()
{
    return {QStringLiteral("&Sim"), QStringLiteral("&Não"), QStringLiteral("Sim para &todos"),
            QStringLiteral("Não &para todos"), QStringLiteral("&Cancelar importação")};
}

std::optional<bool> ResultsImporter::overwrites(PendingLine &line, Step &step)
{
    if (line.answer)  // asked before the group it was in was run again
        return *line.answer;
    switch (m_runPolicy) {
    case ExistingRows::Ask: break;
    case ExistingRows::Overwrite: return true;
    case ExistingRows::Keep:
    case ExistingRows::Stop: return false;
    }
    if (!m_question)
        return false;
    // No transaction stays open while the box is: what came before is committed.
    if (inGroup() && !commitGroup()) {
        step = Step::GroupLost;
        return std::nullopt;
    }
    emit aboutToAsk(line.lineNumber, m_done.saved);
    // An answer for all holds for the rest of this run.
    bool again = false;
    switch (m_question->ask(line.name, line.registration)) {
    case ReimportAnswer::Yes: again = true; break;
    case ReimportAnswer::No: break;
    case ReimportAnswer::YesToAll: m_runPolicy = ExistingRows::Overwrite; again = true; break;
    case ReimportAnswer::NoToAll: m_runPolicy = ExistingRows::Keep; break;
    case ReimportAnswer::CancelImport: requestCancel(); break;
    }
    line.answer = again;
    return again;
}

ResultsImporter::Step ResultsImporter::saveLine(const ResultsLine &line, const QString &year)
{
    PendingLine pending;
    pending.lineNumber = m_linesRead;
    // The number and the year as they are stored: what the checks look for.
    pending.number = Dataset::storedValue(m_columns[numberColumn], *line.registrationNumber());
    pending.year = Dataset::storedValue(m_columns[m_yearColumn], year);
    pending.name = *line.name();
    pending.registration = *line.registrationNumber();
    pending.values = certificateColumnValues(line, year);
    if (m_dryRun) {
        const Step step = dryRunLine(pending);
        if (step != Step::Done)
            m_stoppedAtLine = pending.lineNumber;
        return step;
    }

    if (!inGroup())
        beginGroup();
    Counts counts;
    const Step step = runLine(pending, counts);
    switch (step) {
    case Step::Done:
    case Step::Cancel:
        if (inGroup())
            m_group << GroupEntry{pending, counts, false, {}, {}};
        else
            lineDone(pending, counts);
        return step;
    case Step::CheckFailed:
    case Step::WriteFailed:
        if (inGroup()) {
            // Which line fails, and whether it still does, is found one line at a time.
            rollBackGroup();
            return replayGroup(pending);
        }
        m_stoppedAtLine = pending.lineNumber;
        return step;
    case Step::Stop:
        m_stoppedAtLine = pending.lineNumber;
        return step;
    case Step::GroupLost:
        return step;
    }
    return step;
}

ResultsImporter::Step ResultsImporter::dryRunLine(const PendingLine &line)
{
    // A dry run saves nothing, so a candidate met earlier in the file counts
    // as existing in this campus, as the real run would find it.
    const QString key = line.number.toString();
    CandidateRows rows{true, true};
    if (!m_savedSet.contains(key)) {
        try {
            preparedForThisSession();
            rows = candidateRows(line.number, line.year);
        } catch (const DbError &e) {
            m_error = e.message();
            return Step::CheckFailed;
        }
    }
    if (rows.any && m_existingRows == ExistingRows::Stop)
        return Step::Stop;
    try {
        for (qsizetype i = 0; i < line.values.size(); ++i)
            Dataset::storedValue(m_columns[i], line.values[i].value);
    } catch (const DbError &e) {
        // The dry run stops at a value the save refuses, as the run would.
        m_error = saveFailureText(e.message());
        return Step::WriteFailed;
    }
    // A row new in this campus is new, whether or not another campus has one.
    ++(rows.thisCampus ? m_done.overwritten : m_done.added);
    m_savedSet.insert(key);
    return Step::Done;
}

ResultsImporter::Step ResultsImporter::runLine(PendingLine &line, Counts &counts)
{
    CandidateRows rows;
    try {
        preparedForThisSession();
        rows = candidateRows(line.number, line.year);
    } catch (const DbError &e) {
        m_error = e.message();
        return Step::CheckFailed;
    }
    if (rows.any && m_existingRows == ExistingRows::Stop)
        return Step::Stop;
    if (rows.any) {
        Step step = Step::Done;
        const std::optional<bool> again = overwrites(line, step);
        if (!again)
            return step;
        if (!*again) {
            if (m_cancelRequested)
                return Step::Cancel;
            ++counts.kept;
            return Step::Done;
        }
    }
    // With no row of this campus (it exists in another), a confirmed line creates one.
    return writeLine(line, rows.thisCampus, counts);
}

ResultsImporter::Step ResultsImporter::writeLine(PendingLine &line, bool overwrite, Counts &counts)
{
    try {
        QVariantList stored;
        stored.reserve(line.values.size());
        for (qsizetype i = 0; i < line.values.size(); ++i)
            stored << Dataset::storedValue(m_columns[i], line.values[i].value);
        if (!inGroup() && !m_replaying)
            beginGroup();  // the group was committed before the question
        if (overwrite) {
            updateRow(stored);
            ++counts.overwritten;
        } else if (insertRow(stored)) {
            ++counts.added;
        } else {
            // This campus's row was made by another desk since the look-up:
            // the line is handled as if the row had been there then.
            if (m_existingRows == ExistingRows::Stop)
                return Step::Stop;
            Step step = Step::Done;
            const std::optional<bool> again = overwrites(line, step);
            if (!again)
                return step;
            if (!*again) {
                if (m_cancelRequested)
                    return Step::Cancel;
                ++counts.kept;
                return Step::Done;
            }
            if (!inGroup() && !m_replaying)
                beginGroup();
            updateRow(stored);
            ++counts.overwritten;
        }
    } catch (const DbError &e) {
        // The failed row is never stored.
        m_error = saveFailureText(e.message());
        return Step::WriteFailed;
    }
    ++counts.saved;
    line.saved = true;
    return Step::Done;
}

void ResultsImporter::beginGroup()
{
    try {
        preparedForThisSession();
    } catch (const DbError &) {
        return;  // the line itself tells what fails
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    // SQLite takes the write lock at once, waiting for another desk's group
    // to end; a lock taken later, after the look-up, could not wait.
    const bool begun = m_certificates.dataset().dialect() == Dialect::Sqlite
                           ? QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"))
                           : db.transaction();
    if (!begun) {
        // The line runs on its own, committed alone, and says what fails.
        failedTransactionText(connectionName());
        return;
    }
    m_groupOpen = true;
    m_groupGeneration = connectionGeneration(connectionName());
    m_groupSince.start();
}

bool ResultsImporter::groupIsDue() const
{
    qsizetype written = 0;
    for (const GroupEntry &entry : m_group)
        written += entry.rejected ? 0 : 1;
    return written >= m_groupLines || m_groupSince.elapsed() >= m_groupMilliseconds;
}

bool ResultsImporter::commitGroup()
{
    m_groupOpen = false;
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    const int generation = connectionGeneration(connectionName());
    if (!db.commit()) {
        QString reason = failedTransactionText(connectionName());
        if (connectionGeneration(connectionName()) != generation)
            reason += QStringLiteral("\nA conexão com o banco de dados caiu durante a gravação; confira se as linhas a "
                                     "partir desta foram gravadas antes de importá-las de novo.");
        else if (db.isOpen())
            db.rollback();
        m_error = saveFailureText(reason);
        m_stoppedAtLine = m_linesRead = m_group.isEmpty() ? m_linesRead : m_group.first().line.lineNumber;
        m_group.clear();
        return false;
    }
    const QList<GroupEntry> done = std::exchange(m_group, {});
    for (const GroupEntry &entry : done) {
        if (entry.rejected)
            tellRejected(entry);
        else
            lineDone(entry.line, entry.counts);
    }
    reportProgress();
    return true;
}

void ResultsImporter::rollBackGroup()
{
    m_groupOpen = false;
    // A session that was lost took its transaction with it.
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen() && connectionGeneration(connectionName()) == m_groupGeneration)
        db.rollback();
}

ResultsImporter::Step ResultsImporter::replayGroup(PendingLine &current)
{
    QList<GroupEntry> entries = std::exchange(m_group, {});
    entries << GroupEntry{current, {}, false, {}, {}};
    m_replaying = true;
    Step step = Step::Done;
    for (GroupEntry &entry : entries) {
        if (entry.rejected) {
            tellRejected(entry);
            continue;
        }
        Counts counts;
        entry.line.saved = false;
        step = runLine(entry.line, counts);
        if (step == Step::Done) {
            lineDone(entry.line, counts);
            continue;
        }
        // The run ends at this line, as it would have with every line committed alone.
        m_stoppedAtLine = m_linesRead = entry.line.lineNumber;
        if (step == Step::Cancel)
            m_stoppedAtLine = 0;
        break;
    }
    m_replaying = false;
    return step;
}

void ResultsImporter::lineDone(const PendingLine &line, const Counts &counts)
{
    m_done += counts;
    if (!line.saved || !m_finalView)
        return;
    const QString key = line.number.toString();
    if (!m_savedSet.contains(key)) {
        m_savedSet.insert(key);
        m_saved << key;  // the final view looks for the number as it was stored
    }
}

void ResultsImporter::reportProgress()
{
    emit progressed(m_linesRead, m_done.saved);
}

void ResultsImporter::showFinalView(const QString &year)
{
    m_certificates.applyFilter({CertificateDataset::yearIs(year), CertificateDataset::registrationAmong(m_saved, m_certificates.dataset().dialect())});
    m_certificates.AbrirCertificado();
}

} // namespace vellacor
