#include "resultsimporter.h"

#include "certificatedataset.h"
#include "connection.h"
#include "dberror.h"
#include "deadline.h"
#include "history.h"
#include "resultsfile.h"
#include "resultsline.h"
#include "rowinserts.h"
#include "schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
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

// A row of this campus that a multi-row insert met: another desk made it
// after the group's look-up.
struct ChangedMeanwhile {};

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
    m_batch.clear();
    m_yearValues.clear();
    m_yearError.clear();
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
    // A group's candidates at once: their numbers, and the campuses that hold them.
    const QStringList numberMarks(batchSlots, QStringLiteral("?"));
    m_lookUp = prepared(QStringLiteral("select NUM_INSCRICAO, CODUNIDADE from ENEM_CERTIFICADO where ANO = ? and "
                                       "NUM_INSCRICAO in (%1)")
                            .arg(numberMarks.join(QStringLiteral(", "))));
    QList<bool> timestamps;
    for (const Field &field : std::as_const(m_columns))
        timestamps << (field.type == FieldType::Date);
    timestamps << false;  // CODUNIDADE
    m_rowInserts.reset();  // its statements belong to the session it was made on
    m_rowInserts = std::make_unique<RowInserts>(connectionName(), QStringLiteral("ENEM_CERTIFICADO"),
                                                certificateColumns() + QStringList{QStringLiteral("CODUNIDADE")},
                                                timestamps);
}

ResultsImporter::Outcome ResultsImporter::readLines(ResultsFileReader &reader, const QString &year)
{
    ResultsLayout layout = ResultsLayout::Short;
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
    Step step = Step::Done;
    while (step == Step::Done && !reader.atEnd() && !m_cancelRequested) {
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
            --m_linesRead;
            step = handleBatch();
            if (step == Step::Done) {
                m_error = refusal->message;
                m_stoppedAtLine = refusal->line;
                return finish(Outcome::FileRefused, year);
            }
            break;
        }
        if (m_batch.isEmpty())
            m_batchSince.start();
        GroupEntry entry;
        entry.line.lineNumber = m_linesRead;
        const ResultsLine line = splitResultsLine(text, layout);
        const LineCheck check = checkResultsLine(line, registrationWidth());
        if (check != LineCheck::Accepted) {
            entry.rejected = true;
            entry.reason = rejectionReason(check);
            entry.text = readableLine(text);
        } else {
            // The number and the year as they are stored: what the look-ups look for.
            entry.line.number = Dataset::storedValue(m_columns[numberColumn], *line.registrationNumber());
            entry.line.year = Dataset::storedValue(m_columns[m_yearColumn], year);
            entry.line.name = *line.name();
            entry.line.registration = *line.registrationNumber();
            entry.line.values = certificateColumnValues(line, year);
        }
        m_batch << entry;
        if (m_batch.size() >= m_groupLines || m_batchSince.elapsed() >= m_groupMilliseconds)
            step = handleBatch();
    }
    if (step == Step::Done)
        step = handleBatch();
    return finish(outcomeOf(step), year);
}

ResultsImporter::Outcome ResultsImporter::outcomeOf(Step step) const
{
    switch (step) {
    case Step::Done:
    case Step::Cancel: break;
    case Step::Stop: return Outcome::Stopped;
    case Step::CheckFailed: return Outcome::Aborted;
    case Step::WriteFailed:
    case Step::GroupLost: return Outcome::SaveFailed;
    }
    return m_cancelRequested ? Outcome::Cancelled : Outcome::Completed;
}

ResultsImporter::Outcome ResultsImporter::finish(Outcome outcome, const QString &year)
{

    if (outcome == Outcome::SaveFailed)
        emit errorLine(m_error);  // listed always: it says why the run stopped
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

// Statements prepared on a session that was lost belong to no session now;
// a connection that could not be opened again is tried once more here.
void ResultsImporter::preparedForThisSession()
{
    if (!QSqlDatabase::database(connectionName(), false).isOpen()) {
        reopenIfLost(connectionName());
        const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (!db.isOpen())
            throw DbError(plainMessage(db.lastError().text()));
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

bool ResultsImporter::lookUpLine(const PendingLine &line, CandidateRows &rows)
{
    try {
        preparedForThisSession();
        rows = candidateRows(line.number, line.year);
        return true;
    } catch (const DbError &e) {
        m_error = e.message();
        return false;
    }
}

QHash<QString, ResultsImporter::CandidateRows> ResultsImporter::lookUp(const QList<GroupEntry> &entries, qsizetype from)
{
    QHash<QString, CandidateRows> found;
    QVariant year;
    QStringList numbers;
    for (qsizetype i = from; i < entries.size(); ++i) {
        if (entries[i].rejected)
            continue;
        year = entries[i].line.year;
        numbers << entries[i].line.number.toString();
    }
    numbers.removeDuplicates();
    // On PostgreSQL a plan made for each look-up: one made once, while the
    // table was almost empty, reads the whole table once it has grown. (For
    // this transaction only; the inserts keep the plan they are given once.)
    const bool planEach = m_certificates.dataset().dialect() == Dialect::PostgreSql;
    if (planEach)
        execute(QStringLiteral("SET LOCAL plan_cache_mode = force_custom_plan"));
    for (qsizetype first = 0; first < numbers.size(); first += batchSlots) {
        int position = 0;
        bind(m_lookUp, position, year, FieldType::Text);
        for (qsizetype i = first; i < first + batchSlots; ++i)  // the slots left over match nothing
            bind(m_lookUp, position, i < numbers.size() ? QVariant(numbers[i]) : QVariant(), FieldType::Text);
        const QString connection = connectionName();
        const ServerDeadline deadline(connection);  // a server that stops answering ends the wait
        if (!m_lookUp.exec())
            throw DbError(deadline.expired() ? ServerDeadline::message(connection)
                                             : failedStatementText(m_lookUp, connection));
        while (m_lookUp.next()) {
            CandidateRows &rows = found[Dataset::storedValue(m_columns[numberColumn], m_lookUp.value(0)).toString()];
            rows.any = true;
            if (Dataset::storedValue(m_campusField, m_lookUp.value(1)) == m_campusCode)
                rows.thisCampus = true;
        }
        if (m_lookUp.lastError().isValid())  // cut short: the candidates read may not be all
            throw DbError(cutReadText(deadline.expired() ? ServerDeadline::message(connection) : errorText(m_lookUp),
                                      connection));
        m_lookUp.finish();
    }
    if (planEach)
        execute(QStringLiteral("SET LOCAL plan_cache_mode = auto"));
    return found;
}

void ResultsImporter::execute(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connectionName(), false));
    const ServerDeadline deadline(connectionName());
    if (!q.exec(sql))
        throw DbError(deadline.expired() ? ServerDeadline::message(connectionName())
                                         : failedStatementText(q, connectionName()));
}

void ResultsImporter::bindKey(QSqlQuery &q, int &position, const QVariant &number, const QVariant &year)
{
    bind(q, position, m_campusCode, m_campusField.type);
    bind(q, position, number, FieldType::Text);
    bind(q, position, year, FieldType::Text);
}

QVariantList ResultsImporter::storedValues(const PendingLine &line)
{
    // The year's columns come last and hold the same values on every line:
    // read once a run (a year that cannot be read fails every save, as before).
    if (m_yearValues.isEmpty() && m_yearError.isEmpty()) {
        try {
            for (qsizetype i = m_yearColumn; i < line.values.size(); ++i)
                m_yearValues << Dataset::storedValue(m_columns[i], line.values[i].value);
        } catch (const DbError &e) {
            m_yearValues.clear();
            m_yearError = e.message();
        }
    }
    QVariantList stored;
    stored.reserve(line.values.size());
    for (qsizetype i = 0; i < m_yearColumn; ++i)
        stored << Dataset::storedValue(m_columns[i], line.values[i].value);
    if (!m_yearError.isEmpty())
        throw DbError(m_yearError);
    return stored + m_yearValues;
}

void ResultsImporter::bindRow(QSqlQuery &q, int &position, const QVariantList &stored) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        bind(q, position, stored[i], m_columns[i].type);
    bind(q, position, m_campusCode, m_campusField.type);
}

QVariantList ResultsImporter::bindableRow(const QVariantList &stored) const
{
    const Dialect dialect = m_certificates.dataset().dialect();
    QVariantList row;
    row.reserve(m_columns.size() + 1);
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        row << Dataset::bindableValue(stored[i], m_columns[i].type, dialect);
    row << Dataset::bindableValue(m_campusCode, m_campusField.type, dialect);
    return row;
}

bool ResultsImporter::insertRow(const QVariantList &stored)
{
    int position = 0;
    bindRow(m_insert, position, stored);
    const Ran ran = execWithin(m_insert, connectionName());
    if (!ran.done) {
        if (!ran.expired && isUniqueViolation(m_insert.lastError()))
            return false;
        throw DbError(failedSaveText(failureText(m_insert, connectionName(), ran), connectionName()));
    }
    const int affected = m_insert.numRowsAffected();
    m_insert.finish();
    return affected != 0;
}

bool ResultsImporter::insertRows(const QList<GroupEntry> &entries, const QList<qsizetype> &rows)
{
    qsizetype done = 0;
    while (done < rows.size()) {
        // Statements of 2^k rows, the largest that fits, so a run prepares a few.
        qsizetype count = batchSlots;
        while (count > rows.size() - done)
            count /= 2;
        QList<QVariantList> bindable;
        for (qsizetype i = done; i < done + count; ++i)
            bindable << bindableRow(entries[rows[i]].line.stored);
        QList<const QVariantList *> values;
        for (const QVariantList &row : std::as_const(bindable))
            values << &row;
        if (m_rowInserts->insert(values) != count)
            return false;  // a row of this campus was there by then
        done += count;
    }
    return true;
}

void ResultsImporter::updateRow(const QVariantList &stored)
{
    int position = 0;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        bind(m_update, position, stored[i], m_columns[i].type);
    bindKey(m_update, position, stored[numberColumn], stored[m_yearColumn]);
    execSave(m_update, connectionName());
    const int affected = m_update.numRowsAffected();
    m_update.finish();
    if (affected == 0)
        throw DbError(Dataset::changedElsewhereMessage());
}

void ResultsImporter::tellRejected(const GroupEntry &entry)
{
    ++m_linesRejected;
    emit lineRejected(entry.line.lineNumber, entry.reason, entry.text);
    listLine(rejectedLineText(entry.line.lineNumber, entry.reason, entry.text));
}

void ResultsImporter::tell(const QList<GroupEntry> &entries, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (entries[i].rejected)
            tellRejected(entries[i]);
        else
            lineDone(entries[i].line, entries[i].counts);
    }
}

QStringList ResultsImporter::reimportButtons()
{
    return {QStringLiteral("&Sim"), QStringLiteral("&Não"), QStringLiteral("Sim para &todos"),
            QStringLiteral("Não &para todos"), QStringLiteral("&Cancelar importação")};
}

std::optional<bool> ResultsImporter::policyAnswer(const PendingLine &line) const
{
    if (line.answer)  // asked before its lines were run again
        return *line.answer;
    switch (m_runPolicy) {
    case ExistingRows::Ask: break;
    case ExistingRows::Overwrite: return true;
    case ExistingRows::Keep:
    case ExistingRows::Stop: return false;
    }
    if (!m_question)
        return false;
    return std::nullopt;
}

bool ResultsImporter::ask(PendingLine &line)
{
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

ResultsImporter::Step ResultsImporter::handleBatch()
{
    QList<GroupEntry> entries = std::exchange(m_batch, {});
    if (entries.isEmpty())
        return Step::Done;
    Step step = Step::Done;
    if (m_dryRun)
        step = dryRunLines(entries);
    else if (!m_rowInserts->available())
        step = lineByLine(entries, 0);  // an engine without them (Oracle)
    else
        step = writeGroup(entries);
    if (step == Step::Done)
        reportProgress();
    return step;
}

ResultsImporter::Step ResultsImporter::dryRunLines(QList<GroupEntry> &entries)
{
    for (GroupEntry &entry : entries) {
        if (entry.rejected) {
            tellRejected(entry);
            continue;
        }
        const Step step = dryRunLine(entry.line);
        if (step != Step::Done) {
            m_stoppedAtLine = m_linesRead = entry.line.lineNumber;
            return step;
        }
    }
    return Step::Done;
}

ResultsImporter::Step ResultsImporter::dryRunLine(const PendingLine &line)
{
    // A dry run saves nothing, so a candidate met earlier in the file counts
    // as existing in this campus, as the real run would find it.
    const QString key = line.number.toString();
    CandidateRows rows{true, true};
    if (!m_savedSet.contains(key) && !lookUpLine(line, rows))
        return Step::CheckFailed;
    if (rows.any && m_existingRows == ExistingRows::Stop)
        return Step::Stop;
    try {
        storedValues(line);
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

// The group's lines in one transaction: one look-up of their candidates,
// their new rows inserted a few statements at a time, the rows written
// again one by one, one commit. Before a question what came before is
// committed, and the lines after it are looked up again in a group of their
// own. Whatever does not go as planned (a statement that fails, a row of this
// campus made meanwhile by another desk) rolls the group back, and its lines
// run again one at a time, each committed alone.
ResultsImporter::Step ResultsImporter::writeGroup(QList<GroupEntry> &entries)
{
    qsizetype start = 0;
    while (start < entries.size()) {
        const bool anyValid = std::any_of(entries.cbegin() + start, entries.cend(),
                                          [](const GroupEntry &e) { return !e.rejected; });
        if (!anyValid) {
            tell(entries, start, entries.size());
            return Step::Done;
        }
        if (!beginGroup())
            return lineByLine(entries, start);
        qsizetype askAt = -1;  // the line whose question ends this group
        qsizetype stopAt = -1;
        Step stop = Step::Done;
        try {
            const QHash<QString, CandidateRows> found = lookUp(entries, start);
            QSet<QString> madeHere;  // written in this campus by this group
            QList<qsizetype> inserts;
            for (qsizetype i = start; i < entries.size() && askAt < 0 && stopAt < 0; ++i) {
                GroupEntry &entry = entries[i];
                if (entry.rejected)
                    continue;
                PendingLine &line = entry.line;
                const QString key = line.number.toString();
                const CandidateRows rows = madeHere.contains(key) ? CandidateRows{true, true} : found.value(key);
                if (rows.any) {
                    if (m_existingRows == ExistingRows::Stop) {
                        stop = Step::Stop;
                        stopAt = i;
                        break;
                    }
                    const std::optional<bool> again = policyAnswer(line);
                    if (!again) {
                        askAt = i;
                        break;
                    }
                    if (!*again) {
                        entry.counts.kept = 1;
                        continue;
                    }
                }
                try {
                    line.stored = storedValues(line);
                } catch (const DbError &e) {
                    // A value that cannot be stored: the failed row is never stored.
                    m_error = saveFailureText(e.message());
                    stop = Step::WriteFailed;
                    stopAt = i;
                    break;
                }
                // With no row of this campus (it exists in another), a confirmed line creates one.
                if (rows.thisCampus) {
                    if (!insertRows(entries, std::exchange(inserts, {})))
                        throw ChangedMeanwhile();
                    updateRow(line.stored);
                    entry.counts.overwritten = 1;
                } else {
                    inserts << i;
                    entry.counts.added = 1;  // new in this campus
                }
                entry.counts.saved = 1;
                line.saved = true;
                madeHere.insert(key);
            }
            if (!insertRows(entries, inserts))
                throw ChangedMeanwhile();
        } catch (const DbError &) {
            rollBackGroup();
            return lineByLine(entries, start);
        } catch (const ChangedMeanwhile &) {
            rollBackGroup();
            return lineByLine(entries, start);
        }
        const qsizetype end = askAt >= 0 ? askAt : stopAt >= 0 ? stopAt : entries.size();
        if (!commitGroup(entries, start, end))
            return Step::GroupLost;
        if (stopAt >= 0) {
            m_stoppedAtLine = m_linesRead = entries[stopAt].line.lineNumber;
            return stop;
        }
        if (askAt < 0)
            return Step::Done;
        // No transaction stays open while the box is: what came before is committed.
        reportProgress();
        ask(entries[askAt].line);
        if (m_cancelRequested) {
            m_linesRead = entries[askAt].line.lineNumber;
            return Step::Cancel;
        }
        start = askAt;  // its answer given, it and the lines after it are looked up again
    }
    return Step::Done;
}

// Each line on its own, committed alone: the lines of a group that did not
// go as planned, and every line on an engine without multi-row inserts.
ResultsImporter::Step ResultsImporter::lineByLine(QList<GroupEntry> &entries, qsizetype from)
{
    for (qsizetype i = from; i < entries.size(); ++i) {
        GroupEntry &entry = entries[i];
        if (entry.rejected) {
            tellRejected(entry);
            continue;
        }
        entry.counts = {};
        entry.line.saved = false;
        const Step step = runLine(entry.line, entry.counts);
        if (step == Step::Done) {
            lineDone(entry.line, entry.counts);
            continue;
        }
        // The run ends at this line, as it would have with every line committed alone.
        m_linesRead = entry.line.lineNumber;
        m_stoppedAtLine = step == Step::Cancel ? 0 : entry.line.lineNumber;
        return step;
    }
    return Step::Done;
}

ResultsImporter::Step ResultsImporter::runLine(PendingLine &line, Counts &counts)
{
    CandidateRows rows;
    if (!lookUpLine(line, rows))
        return Step::CheckFailed;
    if (rows.any && m_existingRows == ExistingRows::Stop)
        return Step::Stop;
    if (rows.any && !overwrites(line)) {
        if (m_cancelRequested)
            return Step::Cancel;
        ++counts.kept;
        return Step::Done;
    }
    try {
        line.stored = storedValues(line);
        // With no row of this campus (it exists in another), a confirmed line creates one.
        if (rows.thisCampus) {
            updateRow(line.stored);
            ++counts.overwritten;
        } else if (insertRow(line.stored)) {
            ++counts.added;
        } else {
            // This campus's row was made by another desk since the look-up:
            // the line is handled as if the row had been there then.
            if (m_existingRows == ExistingRows::Stop)
                return Step::Stop;
            if (!overwrites(line)) {
                if (m_cancelRequested)
                    return Step::Cancel;
                ++counts.kept;
                return Step::Done;
            }
            updateRow(line.stored);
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

bool ResultsImporter::overwrites(PendingLine &line)
{
    const std::optional<bool> again = policyAnswer(line);
    return again ? *again : ask(line);
}

bool ResultsImporter::beginGroup()
{
    try {
        preparedForThisSession();
    } catch (const DbError &) {
        return false;  // the lines, each on its own, tell what fails
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    // SQLite takes the write lock at once, waiting for another desk's group
    // to end; a lock taken later, after the look-up, could not wait.
    bool begun = false;
    {
        const ServerDeadline deadline(connectionName());
        begun = m_certificates.dataset().dialect() == Dialect::Sqlite
                    ? QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"))
                    : db.transaction();
    }
    if (!begun) {
        failedTransactionText(connectionName());  // reopens a lost connection
        return false;
    }
    m_groupGeneration = connectionGeneration(connectionName());
    return true;
}

bool ResultsImporter::commitGroup(const QList<GroupEntry> &entries, qsizetype from, qsizetype to)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    bool committed = false;
    bool expired = false;
    {
        const ServerDeadline deadline(connectionName());
        committed = db.commit();
        expired = deadline.expired();
    }
    if (!committed) {
        QString reason = expired ? ServerDeadline::message(connectionName()) : failedTransactionText(connectionName());
        if (expired)
            reopenIfLost(connectionName());
        if (connectionGeneration(connectionName()) != m_groupGeneration)
            reason += QStringLiteral("\nA conexão com o banco de dados caiu durante a gravação; confira se as linhas a "
                                     "partir desta foram gravadas antes de importá-las de novo.");
        else if (db.isOpen())
            db.rollback();
        m_error = saveFailureText(reason);
        m_stoppedAtLine = m_linesRead = entries[from].line.lineNumber;
        return false;
    }
    tell(entries, from, to);
    return true;
}

void ResultsImporter::rollBackGroup()
{
    // A session that was lost took its transaction with it.
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (db.isOpen() && connectionGeneration(connectionName()) == m_groupGeneration)
        db.rollback();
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
