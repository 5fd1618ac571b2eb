#pragma once
// The labels of a window that would take markup for formatting. Names,
// campus data, host names and server texts reach labels as they were written,
// so every label of a window shows plain text and none turns them into
// formatting or live links.

#include <QLabel>
#include <QStringList>

namespace vellacor::testing {

// Each label not set to plain text, by object name (or text, for a label made in code).
inline QStringList labelsNotPlain(const QWidget *window)
{
    QStringList found;
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->textFormat() != Qt::PlainText)
            found << (label->objectName().isEmpty() ? label->text() : label->objectName());
    return found;
}

// Whether some label of the window shows `text` (within its own text).
inline bool someLabelShows(const QWidget *window, const QString &text)
{
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->text().contains(text))
            return true;
    return false;
}

} // namespace vellacor::testing
