// Pardelo: brings the desk beside it up to date and starts it.

#include "dberror.h"
#include "derivednames.h"
#include "programsetup.h"
#include "qtprompter.h"
#include "settings.h"
#include "tfrmprincipal.h"

#include <QApplication>

using namespace vellacor;

int main(int argc, char *argv[])
{
    ensurePrivateRuntimeFolder();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pardelo"));
    installQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);  // the launcher ends when its work is over
    Prompter::install(new QtPrompter);

    try {
        const Settings settings = Settings::loadDefault();
        pardelo::TfrmPrincipal window(settings, pardelo::deriveNames(QCoreApplication::applicationFilePath()));
        QObject::connect(&window, &pardelo::TfrmPrincipal::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        window.start();
        return app.exec();
    } catch (const Error &e) {  // settings or database
        prompter().error(e.message());
    }
    return 1;
}
