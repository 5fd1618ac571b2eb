#pragma once
// What the windowed programs set up around their application object: the
// runtime folder and Qt's own texts in Brazilian Portuguese (runtime.h), and
// frames without a title.

#include "runtime.h"

class QWidget;

namespace vellacor {

// A window whose frame shows no title. Qt shows the application's name in
// the frame of a window whose title is empty, so the title is a single blank.
void showNoTitle(QWidget *window);

} // namespace vellacor
