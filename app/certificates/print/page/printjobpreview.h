#pragma once
// A print job in the modal print preview: the pages printed (the print
// dialog's range) or saved as PDF are delivered through the job, and a
// delivery that does not hold is an error box saying the documents must not
// be handed out.

#include "printjob.h"
#include "prompter.h"

#include <memory>

namespace vellacor {

PreviewRequest previewRequest(const std::shared_ptr<PrintJob> &job);

// Shows the job in the preview of the installed prompter.
void previewJob(const std::shared_ptr<PrintJob> &job);

} // namespace vellacor
