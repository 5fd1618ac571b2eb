#pragma once
// The import benchmarks' answers to the desk's boxes: Yes to every question,
// `file` to the open-file dialog, error boxes to the log, nothing shown.

#include "prompter.h"

#include <QString>
#include <QStringList>

namespace vellacor {

class YesPrompter : public Prompter {
public:
    explicit YesPrompter(QString path = {}) : file(std::move(path)) {}
    void notice(const QString &) override {}
    void titledInformation(const QString &, const QString &) override {}
    void information(const QString &) override {}
    void error(const QString &text) override { qWarning("error box: %s", qPrintable(text)); }
    bool confirm(const QString &) override { return true; }
    QString openFile(const QString &, const QStringList &, const QString &) override { return file; }
    QString saveFile(const QString &, const QString &, const QStringList &, const QString &) override { return {}; }
    void preview(const PreviewRequest &) override {}

    QString file;  // what the open-file dialog answers
};

} // namespace vellacor
