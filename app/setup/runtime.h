#pragma once
// What every program sets up around its application object that needs no
// window: a runtime folder of its own where the session gives none, and Qt's
// own texts (command-line usage and errors, and in the desk and the launcher
// also the file and print dialogs, text-box menus and standard buttons) in
// Brazilian Portuguese.

class QCoreApplication;

namespace vellacor {

// Called before the application object exists. Without XDG_RUNTIME_DIR
// (a bare machine, a service account) Qt warns on every start and falls back
// to a shared folder; this sets the variable to a folder in the temporary
// folder that only the current user can enter, created when needed.
void ensurePrivateRuntimeFolder();

// Loads Qt's Brazilian Portuguese translations from Qt's translations folder
// into the application; false when they are not installed.
bool installQtTranslations(QCoreApplication &app);

} // namespace vellacor
