#pragma once
// What the layouts read: the rows the report runs over, secondary sources read
// at their current row, captions set at print time and text hooks.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace vellacor {
class Dataset;
}

namespace vellacor::report {

class DataSource {
public:
    virtual ~DataSource();
    virtual int rowCount() const = 0;
    // The value as read, for number formats; null when the field is unknown.
    virtual QVariant value(int row, const QString &field) const = 0;
    // The value as the users read it (pt-BR numbers, dd/MM/yyyy dates).
    virtual QString text(int row, const QString &field) const = 0;
    // The row a secondary source is read at.
    virtual int currentRow() const { return 0; }
};

// Plain rows, field name to value; for fixed data and the tests.
class TableSource : public DataSource {
public:
    TableSource() = default;
    TableSource(QList<QVariantHash> rows) : m_rows(std::move(rows)) {}
    void append(const QVariantHash &row) { m_rows.append(row); }
    void setCurrentRow(int row) { m_current = row; }

    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;
    int currentRow() const override { return m_current; }

private:
    QList<QVariantHash> m_rows;
    int m_current = 0;
};

// The rows of a dataset as read; its current row for a secondary source.
class DatasetSource : public DataSource {
public:
    // Read at `row` instead of the dataset's current row (-1: the current row).
    explicit DatasetSource(const Dataset &dataset, int row = -1) : m_dataset(dataset), m_row(row) {}

    int rowCount() const override;
    QVariant value(int row, const QString &field) const override;
    QString text(int row, const QString &field) const override;
    int currentRow() const override;

private:
    const Dataset &m_dataset;
    int m_row;
};

using TextHook = std::function<QString(const QString &)>;

struct ReportInput {
    const DataSource *rows = nullptr;                   // traversed, one detail band per row
    QHash<QString, const DataSource *> sources;         // read at their current row
    QHash<QString, QString> captions;
    QHash<QString, TextHook> hooks;
    QDate today = QDate::currentDate();
    // Sources kept alive with the input and its copies, for a report whose
    // pages are laid out after its caller returned (a preview request).
    QList<std::shared_ptr<const DataSource>> held;

    // Holds the source; returns it, for `rows` or `sources`.
    const DataSource *hold(const std::shared_ptr<const DataSource> &source)
    {
        held.append(source);
        return source.get();
    }
};

} // namespace vellacor::report
