#pragma once
// The listing of a search's rows (the search tab's "Imprimir" and the
// command-line print), captioned with the campus, year and order chosen, and
// the name its files are offered under.

#include "reportengine.h"
#include "searchstatement.h"

#include <QString>
#include <memory>

namespace vellacor {
class Dataset;
}

namespace vellacor::search {

// The listing's pages, laid out as they are asked for; they read the result
// as it stands, so it must stand still while they are in use. A closed
// result gives a listing without lines.
std::shared_ptr<const report::PagedDocument> listingDocument(const Dataset &result, const QString &campusText,
                                                             const QString &yearText, Ordering ordering);

// What the listing is, as a file name without extension, from the texts of
// the campus and the year chosen ("certificados-campus-norte-2012").
QString listingFileName(const QString &campusText, const QString &yearText);

// What the listing is, as a title that fits a workbook's sheet tab (31
// characters, the year kept whole): the campus and the year chosen, or
// "Todas as unidades" and "todos os anos" ("Campus Norte 2012").
QString listingTitle(const QString &campusText, const QString &yearText);

} // namespace vellacor::search
