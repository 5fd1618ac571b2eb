/*
 * Builds the report preview of a job's pages and routes the page numbers delivered back to the
 * job, whose message is returned only when the delivery did not hold.
 */
#include "printjobpreview.h"

#include "reportpreview.h"

namespace vellacor {

PreviewRequest previewRequest(const std::shared_ptr<PrintJob> &job)
{
    PreviewRequest request = report::previewRequest(job->pages(), job->fileName());
    request.delivered = [job](const QList<int> &pages) {
        const Delivery delivery = job->deliver(pages);
        return delivery.held ? QString() : delivery.message;
    };
    return request;
}

void previewJob(const std::shared_ptr<PrintJob> &job)
{
    prompter().preview(previewRequest(job));
}

} // namespace vellacor
