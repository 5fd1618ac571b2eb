#include "resultsimporter.h"

#include "certificatedataset.h"
#include "dberror.h"
#include "prompter.h"
#include "resultsfile.h"
#include "resultsline.h"
#include "schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>

namespace vellacor {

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

ResultsImporter::Outcome ResultsImporter::importFile(const QString &path, const QString &year)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompter().error(file.errorString());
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
        prepareExistenceCheck();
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
            } else if (const Saved saved = saveLine(line, text, year); saved == Saved::Failed) {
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
        prompter().error(e.message());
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

void ResultsImporter::prepareExistenceCheck()
{
    // Over every campus: a candidate imported anywhere for the year is asked about.
    m_exists = QSqlQuery(QSqlDatabase::database(m_certificates.dataset().connectionName(), false));
    m_exists.setForwardOnly(true);
    if (!m_exists.prepare(QStringLiteral("select NUM_INSCRICAO\n"
                                         "from ENEM_CERTIFICADO\n"
                                         "where NUM_INSCRICAO = :NUM_INSCRICAO\n"
                                         "and ANO = :ANO")))
        throw DbError(m_exists.lastError().text());
}

bool ResultsImporter::existsInAnyCampus(const QString &number, const QString &year)
{
    m_exists.bindValue(QStringLiteral(":NUM_INSCRICAO"), number);
    m_exists.bindValue(QStringLiteral(":ANO"), year);
    if (!m_exists.exec())
        throw DbError(m_exists.lastError().text());
    const bool found = m_exists.next();
    m_exists.finish();
    return found;
}

void ResultsImporter::reopenOn(const QString &number, const QString &year)
{
    m_certificates.applyFilter({CertificateDataset::registrationIs(number), CertificateDataset::yearIs(year)});
    m_certificates.openForEditing();
}

void ResultsImporter::reject(const QString &reason, const QString &text, const QString &listed)
{
    ++m_linesRejected;
    emit lineRejected(m_linesRead, reason, text);
    listLine(listed.isNull() ? text : listed);
}

QStringList ResultsImporter::reimportButtons()
{
    return {QStringLiteral("&Sim"), QStringLiteral("&Não"), QStringLiteral("Sim para todos"),
            QStringLiteral("Não para todos"), QStringLiteral("Cancelar importação")};
}

bool ResultsImporter::overwrites(const ResultsLine &line, const QString &number)
{
    switch (m_runPolicy) {
    case ExistingRows::Ask: break;
    case ExistingRows::Overwrite: return true;
    case ExistingRows::Keep:
    case ExistingRows::Stop: return false;
    }
    emit aboutToAsk(m_linesRead, m_rowsSaved);
    // Closing the box answers No. An answer for all holds for the rest of this run.
    switch (ReimportAnswer(prompter().ask(reimportQuestion(*line.name(), number), reimportButtons(),
                                          int(ReimportAnswer::No)))) {
    case ReimportAnswer::Yes: return true;
    case ReimportAnswer::No: return false;
    case ReimportAnswer::YesToAll: m_runPolicy = ExistingRows::Overwrite; return true;
    case ReimportAnswer::NoToAll: m_runPolicy = ExistingRows::Keep; return false;
    case ReimportAnswer::CancelImport: requestCancel(); return false;
    }
    return false;
}

ResultsImporter::Saved ResultsImporter::saveLine(const ResultsLine &line, const QString &text, const QString &year)
{
    const QString number = *line.registrationNumber();
    // A dry run saves nothing, so a candidate met earlier in the file counts
    // as existing, as the real run would find it.
    const bool exists = (m_dryRun && m_savedSet.contains(number)) || existsInAnyCampus(number, year);
    if (exists && m_existingRows == ExistingRows::Stop && !m_dryRun)
        return Saved::Stopped;
    reopenOn(number, year);
    Dataset &ds = m_certificates.dataset();

    if (exists && !m_dryRun && !overwrites(line, number)) {
        if (!m_cancelRequested)
            ++m_rowsKept;
        return Saved::Skipped;
    }
    try {
        if (exists) {
            // With no row of this campus, editing starts a new row instead.
            ds.edit();
            ds.setValue(QStringLiteral("REGISTROS"), QVariant());  // to be composed again
        } else {
            ds.insert();
        }
        for (const ColumnValue &cv : certificateColumnValues(line, year))
            ds.setValue(cv.column, cv.value);
        ds.setValue(QStringLiteral("CODUNIDADE"), m_certificates.campusCode());
        if (m_dryRun)
            ds.cancel();
        else
            ds.post();
    } catch (const DbError &e) {
        ds.cancel();  // the failed row is never stored
        if (m_dryRun) {
            reject(saveFailureText(e.message()), readableLine(text), saveFailureText(e.message()));
            return Saved::Skipped;
        }
        emit errorLine(saveFailureText(e.message()));  // listed always: it says why the run stopped
        return Saved::Failed;
    }
    ++(exists ? m_rowsOverwritten : m_rowsAdded);
    if (m_dryRun) {
        m_savedSet.insert(number);  // the final view stays empty: nothing was written
        return Saved::Yes;
    }
    ++m_rowsSaved;
    // The final view looks for the number as it was stored.
    const QString stored = ds.value(QStringLiteral("NUM_INSCRICAO")).toString();
    if (!m_savedSet.contains(stored)) {
        m_savedSet.insert(stored);
        m_saved << stored;
    }
    return Saved::Yes;
}

void ResultsImporter::showFinalView(const QString &year)
{
    m_certificates.applyFilter({CertificateDataset::yearIs(year), CertificateDataset::registrationAmong(m_saved, m_certificates.dataset().dialect())});
    m_certificates.AbrirCertificado();
}

} // namespace vellacor
