#pragma once
// A prompter for tests: records every box it was asked to show and answers
// confirmations and file dialogs from queues, so no test blocks on a window.

#include "prompter.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace vellacor {

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString kind;   // "notice", "titled", "information", "error", "confirm", "ask", "open", "save", "preview"
        QString title;  // for titled boxes; the kind of file for file dialogs
        QString text;
        QString suggestedName = {};  // the name a save dialog offers
    };

    QList<Shown> shown;
    QQueue<bool> confirmAnswers;   // empty queue answers No
    // Button indexes for questions with buttons of their own; with this queue
    // empty, confirmAnswers answer them (Yes: the first button, No: escape).
    QQueue<int> askAnswers;
    QQueue<QString> fileAnswers;   // empty queue cancels
    QList<PreviewRequest> previews;
    // Called for every box as it is shown (a test can act while "the box is open").
    std::function<void(const Shown &)> onShown;

    // Installs a fresh scripted prompter and returns it (owned by Prompter).
    static ScriptedPrompter *installNew()
    {
        auto *p = new ScriptedPrompter;
        Prompter::install(p);
        return p;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); previews.clear(); }

    void notice(const QString &text) override { record({"notice", {}, text}); }
    void titledInformation(const QString &title, const QString &text) override { record({"titled", title, text}); }
    void information(const QString &text) override { record({"information", {}, text}); }
    void error(const QString &text) override { record({"error", {}, text}); }
    bool confirm(const QString &text) override
    {
        record({"confirm", {}, text});
        return confirmAnswers.isEmpty() ? false : confirmAnswers.dequeue();
    }
    int ask(const QString &text, const QStringList &, int escapeButton) override
    {
        record({"ask", {}, text});
        if (!askAnswers.isEmpty())
            return askAnswers.dequeue();
        return !confirmAnswers.isEmpty() && confirmAnswers.dequeue() ? 0 : escapeButton;
    }
    QString openFile(const QString &fileKind, const QStringList &filters, const QString &) override
    {
        record({"open", fileKind, filters.join(";;")});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    QString saveFile(const QString &fileKind, const QString &suggestedName, const QStringList &filters,
                     const QString &) override
    {
        record({"save", fileKind, filters.join(";;"), suggestedName});
        return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
    }
    void preview(const PreviewRequest &request) override
    {
        record({"preview", {}, request.jobName});
        previews.append(request);
    }

private:
    void record(const Shown &s)
    {
        shown.append(s);
        if (onShown)
            onShown(s);
    }
};

} // namespace vellacor
