#pragma once
// What every writer takes from the dataset: the column headings, and a walk
// through the rows from the first that moves the dataset's current row (the
// export window's progress follows it).

#include "dataset.h"
#include "exportwriters.h"

#include <QStringList>

namespace vellacor::exporting {

inline QStringList exportHeadings(const ExportColumns &columns)
{
    QStringList headings;
    for (const ExportColumn &c : columns)
        headings << c.displayName;
    return headings;
}

// The row's values as the user sees them (pt-BR numbers and dates).
inline QStringList exportTexts(const Dataset &source, const ExportColumns &columns)
{
    QStringList values;
    for (const ExportColumn &c : columns)
        values << source.displayText(c.fieldIndex);
    return values;
}

// Calls visit(row) with the dataset on each row in turn.
template <typename Visit>
void walkExportRows(Dataset &source, Visit &&visit)
{
    source.first();
    for (int row = 0; row < source.rowCount(); ++row) {
        if (row > 0)
            source.next();
        visit(row);
    }
}

} // namespace vellacor::exporting
