// vellacor-cli: the import, the print to PDF and the export of the desk,
// from the command line and without a display.

#include "commands.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The commands paint PDF pages but never show a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = vellacor::cli::runCommand(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
