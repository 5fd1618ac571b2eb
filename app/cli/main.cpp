// vellacor-cli: the import, the print to PDF and the export of the desk,
// from the command line and without a display.

#include "commands.h"
#include "runtime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>

int main(int argc, char **argv)
{
    // Before the application object, or Qt warns about the runtime folder on every run.
    vellacor::ensurePrivateRuntimeFolder();
    // Only the print and a person's report paint pages, which needs the
    // fonts of a GUI application (on the offscreen platform: no window ever
    // opens); the other commands need no more than the core application.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && (qstrcmp(argv[1], "print") == 0 || qstrcmp(argv[1], "titular") == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The parser's own texts ("Uso:", an unknown option) as the desk's dialogs speak.
    vellacor::installQtTranslations(*app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vellacor::cli::runCommand(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
