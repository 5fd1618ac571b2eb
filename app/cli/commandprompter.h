#pragma once
// The prompter of the command-line tool. No window opens and nothing is
// asked: boxes become lines on standard error, a confirmation answers No,
// file dialogs are cancelled, and a print preview is written to the PDF file
// the command names, through the same writer as the preview's "Salvar PDF",
// and counts as delivered as a saved preview does.

#include "prompter.h"

#include <QTextStream>

namespace vellacor::cli {

class CommandPrompter : public Prompter {
public:
    explicit CommandPrompter(QTextStream &err) : m_err(err) {}

    // Where the next preview goes; empty: previews are refused.
    void setPdfTarget(const QString &path) { m_pdfTarget = path; }
    bool pdfWritten() const { return m_pdfWritten; }

    void notice(const QString &text) override { line(text); }
    void titledInformation(const QString &title, const QString &text) override { line(title + ": " + text); }
    void information(const QString &text) override { line(text); }
    void error(const QString &text) override { line(text); }
    bool confirm(const QString &text) override;
    QString openFile(const QString &, const QStringList &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QStringList &, const QString &) override { return {}; }
    void preview(const PreviewRequest &request) override;

private:
    void line(const QString &text);

    QTextStream &m_err;
    QString m_pdfTarget;
    bool m_pdfWritten = false;
};

} // namespace vellacor::cli
