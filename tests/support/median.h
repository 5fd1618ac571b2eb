#pragma once
// The middle of a benchmark's repeated figures.

#include <QList>

#include <algorithm>

namespace vellacor::testing {

// The median of `values`; 0 when there are none.
inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace vellacor::testing
