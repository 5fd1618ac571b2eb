#include "startup.h"

#include "dberror.h"
#include "programsetup.h"
#include "prompter.h"
#include "qtprompter.h"
#include "reportfonts.h"
#include "settings.h"
#include "tfprincipal.h"
#include "tfrmsenha.h"

#include <QApplication>
#include <QFont>
#include <optional>

namespace vellacor {

bool startedWithMarker(const QStringList &arguments, const QString &marker)
{
    return arguments.size() >= 2 && !marker.isEmpty() && arguments.at(1) == marker;
}

int runDesk(int argc, char **argv)
{
    ensurePrivateRuntimeFolder();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vellacor"));

    // The marker comes from the settings; when they cannot be read, only a
    // start with the built-in marker goes on, to report what is wrong.
    std::optional<Settings> settings;
    QString settingsProblem;
    try {
        settings = Settings::loadDefault();
    } catch (const SettingsError &e) {
        settingsProblem = e.message();
    }
    const QString marker = settings ? settings->launchMarker : Settings::builtInLaunchMarker();
    if (!startedWithMarker(app.arguments(), marker))
        return 0;  // a refused start ends silently

    setUpDeskApplication(app);
    Prompter::install(new QtPrompter);
    if (!settings) {
        prompter().error(settingsProblem);
        return 1;
    }

    return runSession(*settings, [](const Settings &s, QWidget *parent) { return TFrmSenha::run(s, parent); });
}

void setUpDeskApplication(QApplication &app)
{
    // No display name: the window system would add it to every title.
    // The windows were laid out for an 8-point sans-serif; Liberation Sans
    // keeps their captions within the same widths (on Windows it goes with
    // the programs).
    report::loadReportFonts();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8);
    QApplication::setFont(font);
    installQtTranslations(app);
}

int runSession(const Settings &settings, const LoginRunner &login)
{
    std::unique_ptr<TFPrincipal> main;
    try {
        main = std::make_unique<TFPrincipal>(settings);
    } catch (const DbError &e) {
        prompter().error(e.message());
        return 1;  // the database cannot be reached: no login
    }

    std::optional<LoginValues> values;
    try {
        values = login(settings, main.get());
    } catch (const Error &e) {  // settings or database
        prompter().error(e.message());
        return 1;
    }
    if (!values)
        return 0;  // cancelled or failed: the main window is never shown

    main->setLoginValues(values->campus, values->profile, values->user);
    main->show();
    return QApplication::exec();
}

} // namespace vellacor
