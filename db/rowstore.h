#pragma once
// The rows a dataset holds, kept compact: each row is one byte string of its
// values (a tag byte, then the value's bytes: text as UTF-8), decoded when it
// is read. A list of many rows then costs a fraction of lists of QVariants,
// so a dataset over a whole import's rows stays small.

#include <QByteArray>
#include <QList>
#include <QVariant>

namespace vellacor {

class RowStore {
public:
    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void clear() { forget(); m_rows.clear(); }

    void append(const QVariantList &row) { m_rows.append(encoded(row)); }
    void insert(qsizetype at, const QVariantList &row) { forget(); m_rows.insert(at, encoded(row)); }
    void set(qsizetype at, const QVariantList &row) { forget(); m_rows[at] = encoded(row); }
    void removeAt(qsizetype at) { forget(); m_rows.removeAt(at); }

    QVariantList row(qsizetype at) const;
    // One value of a row, without decoding the rest of it; no value beyond the row's end.
    QVariant value(qsizetype at, int column) const;

    static QByteArray encoded(const QVariantList &row);

private:
    void forget() const { m_indexedRow = -1; }
    void index(qsizetype at) const;

    QList<QByteArray> m_rows;
    // Where each value of the row read last starts: reading a row value by
    // value (a grid line, an export row) then finds each without walking
    // the values before it.
    mutable qsizetype m_indexedRow = -1;
    mutable QList<quint32> m_starts;
};

} // namespace vellacor
