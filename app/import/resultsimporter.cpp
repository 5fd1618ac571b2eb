#include "resultsimporter.h"

#include "certificatedataset.h"
#include "dberror.h"
#include "prompter.h"
#include "resultsfile.h"
#include "resultsline.h"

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
    m_linesRead = m_rowsSaved = 0;
    m_cancelRequested = false;

    ResultsFileReader reader(device);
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
            const ResultsLine line = splitResultsLine(text, layout);
            if (!isAcceptable(line)) {
                emit errorLine(text);
            } else if (saveLine(line, year) == Saved::Failed) {
                emit progressed(m_linesRead, m_rowsSaved);
                return Outcome::SaveFailed;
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

ResultsImporter::Saved ResultsImporter::saveLine(const ResultsLine &line, const QString &year)
{
    const QString number = *line.registrationNumber();
    const bool exists = existsInAnyCampus(number, year);
    reopenOn(number, year);
    Dataset &ds = m_certificates.dataset();

    if (exists && !prompter().confirm(reimportQuestion(*line.name(), number)))
        return Saved::Skipped;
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
        ds.post();
    } catch (const DbError &e) {
        ds.cancel();  // the failed row is never stored
        emit errorLine(saveFailureText(e.message()));
        return Saved::Failed;
    }
    ++m_rowsSaved;
    if (!m_savedSet.contains(number)) {
        m_savedSet.insert(number);
        m_saved << number;
    }
    return Saved::Yes;
}

void ResultsImporter::showFinalView(const QString &year)
{
    m_certificates.applyFilter({CertificateDataset::yearIs(year), CertificateDataset::registrationAmong(m_saved, m_certificates.dataset().dialect())});
    m_certificates.AbrirCertificado();
}

} // namespace vellacor
