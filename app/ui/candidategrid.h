#pragma once
// The columns of the candidate grids of the import, student and print tabs
// over the certificate dataset.

#include "datasetmodel.h"

#include <QList>

namespace vellacor {

QList<GridColumn> candidateGridColumns();

} // namespace vellacor
