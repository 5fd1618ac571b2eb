#pragma once
// What both programs set up around their application object: a runtime
// folder of their own where the session gives none, and Qt's own texts (file
// and print dialogs, text-box menus, standard buttons) in Brazilian Portuguese.

class QCoreApplication;
class QWidget;

namespace vellacor {

// Called before the application object exists. Without XDG_RUNTIME_DIR
// (a bare machine, a service account) Qt warns on every start and falls back
// to a shared folder; this sets the variable to a folder in the temporary
// folder that only the current user can enter, created when needed.
void ensurePrivateRuntimeFolder();

// Loads Qt's Brazilian Portuguese translations from Qt's translations folder
// into the application; false when they are not installed.
bool installQtTranslations(QCoreApplication &app);

// A window whose frame shows no title. Qt shows the application's name in
// the frame of a window whose title is empty, so the title is a single blank.
void showNoTitle(QWidget *window);

} // namespace vellacor
