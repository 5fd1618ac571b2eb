/*
 * Holds the setup step that needs a QWidget, apart from the window-free runtime code.
 */
#include "programsetup.h"

#include <QWidget>

namespace vellacor {

void showNoTitle(QWidget *window)
{
    window->setWindowTitle(QStringLiteral(" "));
}

} // namespace vellacor
