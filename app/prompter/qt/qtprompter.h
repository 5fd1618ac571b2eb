#pragma once
// The prompter of the running programs: Qt's message boxes, Qt's own file
// dialogs and the print preview window.

#include "prompter.h"

namespace vellacor {

class QtPrompter : public Prompter {
public:
    void notice(const QString &text) override;
    void titledInformation(const QString &title, const QString &text) override;
    void information(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    int ask(const QString &text, const QStringList &buttons, int escapeButton) override;
    QString openFile(const QString &kind, const QStringList &filters, const QString &defaultSuffix) override;
    QString saveFile(const QString &kind, const QString &suggestedName, const QStringList &filters,
                     const QString &defaultSuffix) override;
    void preview(const PreviewRequest &request) override;

    // The system's texts mark a line break with a carriage return.
    static QString forDisplay(QString text);
};

} // namespace vellacor
