#pragma once
// Shows the wait cursor while an action that may take a moment runs.

#include <QCursor>
#include <QGuiApplication>

namespace vellacor {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace vellacor
