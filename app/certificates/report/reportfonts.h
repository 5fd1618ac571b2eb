#pragma once
// The fonts the layouts name, mapped to metric-compatible fonts that Debian
// installs: Arial to Liberation Sans (fonts-liberation2), Tahoma to Wine's
// Tahoma (fonts-wine, which keeps it outside fontconfig's folders, so it is
// loaded here), DejaVu Sans where neither is present. On Windows the same
// files go with the programs.

#include "reportlayout.h"

#include <QFont>
#include <QStringList>

namespace vellacor::report {

// The families tried for a layout's family, best first.
QStringList fontFamiliesFor(const QString &layoutFamily);

// The font an element prints with: point size (resolved by each device),
// no hinting and no shaping, so advances scale exactly with the resolution
// and Latin text gets no ligatures that would break a search in the PDF.
QFont reportFont(const FontSpec &spec);

// Loads the fonts that go with the programs, where the system lacks their
// family; safe to call repeatedly.
void loadReportFonts();

} // namespace vellacor::report
