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
    void clear() { m_rows.clear(); }

    void append(const QVariantList &row) { m_rows.append(encoded(row)); }
    void insert(qsizetype at, const QVariantList &row) { m_rows.insert(at, encoded(row)); }
    void set(qsizetype at, const QVariantList &row) { m_rows[at] = encoded(row); }
    void removeAt(qsizetype at) { m_rows.removeAt(at); }

    QVariantList row(qsizetype at) const;
    // One value of a row, without decoding the rest of it; no value beyond the row's end.
    QVariant value(qsizetype at, int column) const;

    static QByteArray encoded(const QVariantList &row);

private:
    QList<QByteArray> m_rows;
};

} // namespace vellacor
