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

void CommandPrompter::preview(const PreviewRequest &request)
{
    if (m_pdfTarget.isEmpty())
        return;
    QString error;
    m_pdfWritten = request.writePdf && request.writePdf(m_pdfTarget, &error);
    if (!m_pdfWritten) {
        line(QStringLiteral("Não foi possível gravar o arquivo PDF: ") + m_pdfTarget + QStringLiteral(" ") + error);
        return;
    }
    // Saved as with "Salvar PDF": the print is handed out (the print register keeps it).
    if (request.delivered)
        request.delivered();
}

} // namespace vellacor::cli
