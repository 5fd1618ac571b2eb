#pragma once
// The text PostgreSQL sent for the values of the row a query stands on. The
// Qt driver turns every timestamp into a local date and time first, which
// looks the system time zone up for each value; a list of many rows reads
// its dates from this text instead.

#include <QByteArrayView>
#include <QVariant>
#include <optional>

class QSqlQuery;
struct pg_result;

namespace vellacor {

// A date or time in the text PostgreSQL sent for it, read as the data layer
// holds it when it has the stored form ("yyyy-MM-dd HH:mm:ss" or the date
// alone); no value for any other form.
QVariant sentDateTime(QByteArrayView sent);

class PostgresText {
public:
    // Reads nothing when the query runs on another engine.
    explicit PostgresText(const QSqlQuery &query);
    bool available() const { return m_result != nullptr; }
    // The value of `column` in the current row as sent, or nothing for no value.
    std::optional<QByteArrayView> value(int column) const;

private:
    pg_result *m_result = nullptr;
    int m_row = 0;
};

} // namespace vellacor
