#pragma once
// The listing of a search's rows (the search tab's "Imprimir" and the
// command-line print), captioned with the campus, year and order chosen, and
// the name its files are offered under.

#include "searchstatement.h"

#include <QString>

namespace vellacor {
class Dataset;
}

namespace vellacor::search {

// Lays the listing out and hands it to the print preview ("Salvar PDF"
// offers fileName). A closed result gives a listing without lines.
void previewListing(const Dataset &result, const QString &campusText, const QString &yearText, Ordering ordering,
                    const QString &fileName = {});

// What the listing is, as a file name without extension, from the texts of
// the campus and the year chosen ("certificados-campus-norte-2012").
QString listingFileName(const QString &campusText, const QString &yearText);

// What the listing is, as a title that fits a workbook's sheet tab (31
// characters, the year kept whole): the campus and the year chosen, or
// "Todas as unidades" and "todos os anos" ("Campus Norte 2012").
QString listingTitle(const QString &campusText, const QString &yearText);

} // namespace vellacor::search
