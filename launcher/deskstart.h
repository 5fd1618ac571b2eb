#pragma once
// Starts the desk and lets it run on its own.

#include <QString>

namespace vellacor::pardelo {

// Starts `deskPath` with the launch marker as its first argument, in its own
// folder, without waiting for it. An argument list rather than a command line,
// so folders with blanks in their names work. False when the desk file does
// not exist or could not be started; the launcher reports neither.
bool startDesk(const QString &deskPath, const QString &launchMarker);

} // namespace vellacor::pardelo
