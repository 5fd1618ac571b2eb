#include "prompter.h"

#include "qtprompter.h"

#include <memory>

namespace vellacor {

namespace {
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
        current() = std::make_unique<QtPrompter>();
    return *current();
}

void Prompter::install(Prompter *prompter)
{
    current().reset(prompter);
}

} // namespace vellacor
