#pragma once
// The listing of a search's rows (the search tab's "Imprimir" and the
// command-line print), captioned with the campus, year and order chosen.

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

} // namespace vellacor::search
