#pragma once
// The desk's entry: refuses any start without the launch marker, creates the
// main window, runs the login and then the window loop.

#include "logincontroller.h"

#include <QStringList>
#include <functional>
#include <optional>

class QApplication;
class QWidget;

namespace vellacor {

// True when the first argument after the program is exactly the marker.
bool startedWithMarker(const QStringList &arguments, const QString &marker);

class Settings;

// The whole start-up; returns the process exit code.
int runDesk(int argc, char **argv);

// The desk's look and language on the application object: the font its
// windows were laid out for and Qt's own texts in Brazilian Portuguese.
void setUpDeskApplication(QApplication &app);

// Runs the login over the hidden main window; nothing when it failed or was cancelled.
using LoginRunner = std::function<std::optional<LoginValues>(const Settings &, QWidget *mainWindow)>;

// With readable settings: the main window, the login, then the window loop
// until the main window closes. Returns the exit code.
int runSession(const Settings &settings, const LoginRunner &login);

} // namespace vellacor
