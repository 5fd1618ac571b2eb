#pragma once
// The desk's entry: refuses any start without the launch marker, creates the
// main window, runs the login and then the window loop.

#include <QStringList>

namespace vellacor {

// True when the first argument after the program is exactly the marker.
bool startedWithMarker(const QStringList &arguments, const QString &marker);

// The whole start-up; returns the process exit code.
int runDesk(int argc, char **argv);

} // namespace vellacor
