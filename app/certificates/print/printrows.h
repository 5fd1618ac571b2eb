#pragma once
// The rows of one print, read from the engine as its pages ask for them: the
// first page shows once its own row is read, however many the print has.
//
// The rows are those of the certificate dataset's statement as it stands
// (the base statement and the filter in force), read once through the data
// layer's cursor, in the database's order, and composed with the print
// values of the moment the print began, exactly as the dataset would give
// them. Their number is counted first (on SQLite in one snapshot with the
// read: a transaction around the count and the read's first step), so the
// pages are planned before any row is read; the read then confirms it.
//
// Whole or nothing: a read that fails on the way (the connection lost, an
// engine error) leaves the rows not read without values, and readWhole()
// says why; so does a result that ends before the count or goes beyond it.
// Nothing that uses the rows for good (a delivery) may go on before
// readWhole() answered that they are whole. While rows remain to be read the
// connection runs no other statement (see cursor.h): readWhole() frees it,
// and so does the end of the rows.

#include "certificatetexts.h"
#include "printchecks.h"
#include "reportdata.h"
#include "rowstore.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <memory>

namespace vellacor {

class CertificateDataset;
class Cursor;
class Dataset;

// Over the print's statement as the derived table X: 1 for a candidate
// without birthplace or birth date, else 0.
QString withoutBirthData();

class PrintRows final : public report::DataSource {
public:
    // Rows read beyond the one asked for.
    static constexpr int ReadAhead = 64;

    // Counts the rows (and, with `nameUnfinished`, those without birthplace
    // or birth date, naming them) and starts the read; throws DbError. The
    // certificate dataset must have been opened over its statement (its
    // fields are described); it must outlive the rows and keep its statement.
    PrintRows(const CertificateDataset &certificates, bool nameUnfinished);
    ~PrintRows() override;
    PrintRows(const PrintRows &) = delete;
    PrintRows &operator=(const PrintRows &) = delete;

    // The rows counted: the print's rows.
    int rowCount() const override { return m_count; }
    // How many of them lack birthplace or birth date, and who (when asked for).
    int unfinished() const { return m_unfinished; }
    const QList<NamedCandidate> &unfinishedCandidates() const { return m_unfinishedCandidates; }

    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;

    // Reads the rows not read yet and ends the read: empty when the rows are
    // the whole result, as many as counted; else the message why not.
    QString readWhole();

private:
    bool readUpTo(int row) const;
    void readNext() const;
    void endRead(const QString &failure = {}) const;
    const QVariantList &composed(int row) const;

    const Dataset &m_fields;  // the certificate dataset: the fields, their types and the composition
    CertificateInputs m_inputs;
    int m_columns = 0;        // the statement's own columns, before the composed ones
    int m_count = 0;
    int m_unfinished = 0;
    QList<NamedCandidate> m_unfinishedCandidates;

    std::unique_ptr<Dataset> m_statement;
    mutable std::unique_ptr<Cursor> m_cursor;  // null once the read has ended
    mutable RowStore m_rows;
    mutable QString m_failure;
    mutable int m_composedRow = -1;  // the row whose composed columns are kept
    mutable QVariantList m_composed;
};

} // namespace vellacor
