#include "prompter.h"

#include <QtGlobal>
#include <memory>

namespace vellacor {

namespace {

// Until a program installs its own: no window opens, each box becomes a
// warning on standard error, every question is answered No and every file
// dialog is cancelled.
class UnattendedPrompter : public Prompter {
public:
    void notice(const QString &text) override { say(text); }
    void titledInformation(const QString &title, const QString &text) override { say(title + QStringLiteral(": ") + text); }
    void information(const QString &text) override { say(text); }
    void error(const QString &text) override { say(text); }
    bool confirm(const QString &text) override
    {
        say(text);
        return false;
    }
    QString openFile(const QString &, const QStringList &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QStringList &, const QString &) override { return {}; }
    void preview(const PreviewRequest &) override {}

private:
    static void say(const QString &text) { qWarning("%s", qUtf8Printable(text)); }
};

std::unique_ptr<Prompter> &current()
{
    static std::unique_ptr<Prompter> p;
    return p;
}

} // namespace

Prompter::~Prompter() = default;

int Prompter::ask(const QString &text, const QStringList &, int escapeButton)
{
    return confirm(text) ? 0 : escapeButton;
}

Prompter &Prompter::instance()
{
    if (!current())
        current() = std::make_unique<UnattendedPrompter>();
    return *current();
}

void Prompter::install(Prompter *prompter)
{
    current().reset(prompter);
}

} // namespace vellacor
