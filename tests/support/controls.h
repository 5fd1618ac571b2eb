#pragma once
// A window's control by its object name, for the tests that press, type and
// read as a user would; a test without the control cannot go on.

#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace vellacor::testing {

template <typename T = QWidget>
T *child(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace vellacor::testing
