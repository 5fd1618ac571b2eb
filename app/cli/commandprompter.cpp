#include "commandprompter.h"


namespace vellacor::cli {

void CommandPrompter::line(const QString &text)
{
    // The boxes' own line breaks (CR LF) become plain ones.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_err << plain << Qt::endl;
}

bool CommandPrompter::confirm(const QString &text)
{
    line(text + QStringLiteral(" (Não)"));
    return false;
}

} // namespace vellacor::cli
