#pragma once
// Replaces the desk with a newer signed release from the release server.
//
// The manifest and its signature are fetched and checked first; only then is
// the executable received, into a temporary file in the desk's own folder,
// counted and hashed as it arrives, checked against the manifest, made
// executable and renamed over the desk file in one step. Whatever fails, the
// temporary file is removed and the existing desk stays as it was.

#include "derivednames.h"
#include "settings.h"

#include <QDateTime>
#include <QString>
#include <atomic>

namespace vellacor::pardelo {

struct UpdateJob {
    Settings settings;       // the FTP account and the publisher's key
    DerivedNames names;
    QDateTime releaseMoment; // the recorded release the manifest must name
};

// Shared with the window while the transfer runs on another thread. A cancel
// ends whichever file is being received within a fraction of a second.
struct UpdateProgress {
    std::atomic<qint64> received{0};
    std::atomic<qint64> total{-1};  // known once the manifest is verified
    std::atomic<bool> cancel{false};
};

struct UpdateOutcome {
    bool installed = false;
    bool cancelled = false;  // the user stopped it: no error box
    QString error;  // the message for the error box when not installed
};

UpdateOutcome installRelease(const UpdateJob &job, UpdateProgress *progress = nullptr);

} // namespace vellacor::pardelo
