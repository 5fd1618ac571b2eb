#pragma once
// The prompter of the command-line tool. No window opens and nothing is
// asked: boxes become lines on standard error, a confirmation answers No,
// file dialogs are cancelled and previews are refused.

#include "prompter.h"

#include <QTextStream>

namespace vellacor::cli {

class CommandPrompter : public Prompter {
public:
    explicit CommandPrompter(QTextStream &err) : m_err(err) {}

    void notice(const QString &text) override { line(text); }
    void titledInformation(const QString &title, const QString &text) override { line(title + ": " + text); }
    void information(const QString &text) override { line(text); }
    void error(const QString &text) override { line(text); }
    bool confirm(const QString &text) override;
    QString openFile(const QString &, const QStringList &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QStringList &, const QString &) override { return {}; }
    void preview(const PreviewRequest &) override {}

private:
    void line(const QString &text);

    QTextStream &m_err;
};

} // namespace vellacor::cli
