#pragma once
// The rows of one print, read from the engine as its pages ask for them: the
// first page shows once its own row is read, however many the print has.
//
// The rows are those of the certificate dataset's statement as it stands
// (the base statement and the filter in force), read once, in the database's
// order, and composed with the print values of the moment the print began,
// exactly as the dataset would give them. Their number is counted first, in
// the same snapshot of the database as the read (SQLite: one transaction
// around the count and the read's first step; PostgreSQL: a repeatable-read
// transaction around the count and the whole result), so the pages planned
// are the rows read.
//
// Whole or nothing: a read that fails on the way (the connection lost, an
// engine error) leaves the rows not read without values, and readWhole()
// says why; so does a result that ends before the count or goes beyond it.
// Nothing that reads the rows for good (a delivery) may go on before
// readWhole() answered that they are whole.

#include "certificatetexts.h"
#include "reportdata.h"
#include "rowstore.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace vellacor {

class CertificateDataset;
class Dataset;

// The condition, over the print's statement as the derived table X, of a
// candidate without birthplace or birth date.
QString withoutBirthData();

class PrintRows final : public report::DataSource {
public:
    // Rows read beyond the one asked for.
    static constexpr int ReadAhead = 64;

    // Counts the rows and starts the read; throws DbError. The certificate
    // dataset must have been opened over its statement (its fields are
    // described); it must outlive the rows and keep its statement.
    explicit PrintRows(const CertificateDataset &certificates);
    ~PrintRows() override;
    PrintRows(const PrintRows &) = delete;
    PrintRows &operator=(const PrintRows &) = delete;

    // The rows counted: the print's rows.
    int rowCount() const override { return m_count; }
    // Rows counted without birthplace or birth date.
    int unfinished() const { return m_unfinished; }
    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;

    // Reads the rows not read yet and ends the read: empty when the rows are
    // the whole result, as many as counted; else the message why not.
    QString readWhole();

private:
    bool readUpTo(int row) const;
    void readNext() const;
    void endRead() const;
    QString changedMessage() const;
    const QVariantList &composed(int row) const;

    const Dataset &m_fields;  // the certificate dataset: the fields, their types and the composition
    CertificateInputs m_inputs;
    int m_columns = 0;        // the statement's own columns, before the composed ones
    int m_count = 0;
    int m_unfinished = 0;

    mutable QSqlQuery m_query;
    mutable bool m_reading = false;  // the result has rows not read yet
    mutable RowStore m_rows;
    mutable QString m_failure;
    mutable int m_composedRow = -1;  // the row whose composed columns are kept
    mutable QVariantList m_composed;
};

} // namespace vellacor
