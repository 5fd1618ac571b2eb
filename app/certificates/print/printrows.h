#pragma once
// The rows of one print, read afresh from the database as its pages ask for
// them: the first page shows once its own row is read, however many the
// print has.
//
// The print's candidates are the rows of the certificate dataset as it holds
// them (the last search, import or student search: the rows on the grid), in
// that order. Each row is read again, in windows of a few candidates looked
// up by their key (registration number and year, within the campus), and
// composed with the print values of the moment the print began, exactly as
// the dataset would give it; so the documents show what is stored when they
// are printed, and how many there are is known before any is read.
//
// Whole or nothing: a read that fails on the way (the connection lost, an
// engine error), or a candidate no longer stored, leaves the rows not read
// without values, and readWhole() says why. Nothing that uses the rows for
// good (a delivery) may go on before readWhole() answered that they are whole.

#include "certificatetexts.h"
#include "printchecks.h"
#include "reportdata.h"
#include "rowstore.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace vellacor {

class CertificateDataset;
class Dataset;

class PrintRows final : public report::DataSource {
public:
    // Candidates read in one window.
    static constexpr int Window = 64;

    // The rows of the certificate dataset, open in browse state (a row
    // being edited is the caller's to drop first); it must stand still, and
    // live, while the rows are in use. Reads the first window; throws DbError.
    explicit PrintRows(const CertificateDataset &certificates);

    int rowCount() const override { return m_count; }
    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;

    // The candidates without birthplace or birth date, as the dataset holds them.
    QList<NamedCandidate> unfinishedCandidates() const;

    // Reads the rows not read yet: empty when every one of them was read,
    // else the message why not.
    QString readWhole();

private:
    bool readUpTo(int row) const;
    void readWindow() const;
    const QVariantList &composed(int row) const;

    const CertificateDataset &m_certificates;
    const Dataset &m_fields;  // the certificate dataset: the keys, the fields, their types
    CertificateInputs m_inputs;
    int m_columns = 0;        // the statement's own columns, before the composed ones
    int m_count = 0;

    mutable RowStore m_rows;  // the rows read so far, from the first
    mutable QString m_failure;
    mutable int m_composedRow = -1;  // the row whose composed columns are kept
    mutable QVariantList m_composed;
};

} // namespace vellacor
