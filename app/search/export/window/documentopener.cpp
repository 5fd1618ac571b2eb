/*
 * Opens files through the desktop's URL handler.
 */
#include "documentopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace vellacor {

DocumentOpener::~DocumentOpener() = default;

bool DesktopDocumentOpener::open(const QString &fileName)
{
    // fromLocalFile keeps a '#' or '%' in the name literal.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace vellacor
