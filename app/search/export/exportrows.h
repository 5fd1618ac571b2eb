#pragma once
// What every writer reads: the rows of a search, once from the first to the
// last, each value as the desk shows it (pt-BR numbers and dates) and in
// UTF-8, the engine's own bytes where it has them. Each row is written as
// it arrives and is gone at the next, so nothing piles up however many rows
// there are.

#include "dataset.h"
#include "exportwriters.h"

#include <QByteArrayView>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace vellacor::exporting {

class ExportRows {
public:
    virtual ~ExportRows();

    // The connection the rows come from (its database is never a target).
    virtual QString connectionName() const = 0;
    virtual int fieldCount() const = 0;
    virtual const Field &field(int index) const = 0;
    int fieldIndex(const QString &name) const;  // -1 when there is none

    // Moves to the next row: false at the end of the result. Throws DbError
    // when the read fails or is cut short: what was written of the rows is
    // no whole export.
    virtual bool next() = 0;
    // The current row's values, valid until the next call of next().
    virtual bool isNull(int index) const = 0;
    virtual QVariant value(int index) const = 0;
    // The display text in UTF-8.
    virtual QByteArrayView utf8(int index) const = 0;
};

// The rows of `statement` (the search's statement and inputs; it need not be
// open, and what it holds is not used) read again from the engine as a
// forward-only cursor. The fields are described as the dataset describes
// them, in its order, so an export column's field position in the dataset
// is its position in the rows. Throws DbError when the statement fails.
std::unique_ptr<ExportRows> exportRows(const Dataset &statement);

inline QStringList exportHeadings(const ExportColumns &columns)
{
    QStringList headings;
    for (const ExportColumn &c : columns)
        headings << c.displayName;
    return headings;
}

} // namespace vellacor::exporting
