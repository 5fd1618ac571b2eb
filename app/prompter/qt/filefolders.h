#pragma once
// Where the file dialogs start: the folder in which a file of the same kind
// (results files, PDFs, exports) was last chosen, kept between runs in the
// user's own settings; else the user's documents folder.

#include <QString>

namespace vellacor {

// The folder last used for this kind of file while it still exists, else
// the documents folder (the home folder where there is none).
QString startFolder(const QString &kind);

// Remembers the folder of a file just chosen for this kind.
void rememberFolder(const QString &kind, const QString &chosenFile);

} // namespace vellacor
