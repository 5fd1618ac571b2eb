#pragma once
// A preview request written to a PDF and read back by poppler's pdftotext, as
// an independent reader of what would be printed.

#include "prompter.h"

#include <QProcess>
#include <QStringList>

namespace vellacor::testing {

// Standard output of a finished program; empty when it failed.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The request written to `pdfPath` as "Salvar PDF" writes it; one text per
// page, blanks collapsed.
inline QStringList paintedPages(const PreviewRequest &request, const QString &pdfPath)
{
    if (!request.writePdf(pdfPath, nullptr, {}))
        return {};
    QStringList pages = run("pdftotext", {"-enc", "UTF-8", pdfPath, "-"}).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &p : pages)
        p = p.simplified();
    return pages;
}

} // namespace vellacor::testing
