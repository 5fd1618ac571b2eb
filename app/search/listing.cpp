#include "listing.h"

#include "documents.h"
#include "reportdata.h"
#include "reportpreview.h"

#include <memory>

namespace vellacor::search {

void previewListing(const Dataset &result, const QString &campusText, const QString &yearText, Ordering ordering,
                    const QString &fileName)
{
    report::ReportInput input;
    input.rows = input.hold(std::make_shared<report::DatasetSource>(result));
    input.captions = {{report::caption::ListingCampus, campusText},
                      {report::caption::ListingYear, yearText},
                      {report::caption::ListingOrder, orderingText(ordering)}};
    report::preview(report::listing(), input, fileName);
}

} // namespace vellacor::search
