#pragma once
// Hands a written document to the desktop's word processor. The export
// window holds one for the whole run; tests install one that only records.

#include <QString>

namespace vellacor {

class DocumentOpener {
public:
    virtual ~DocumentOpener();
    // False when no application could be started for the file.
    virtual bool open(const QString &fileName) = 0;
};

// The desktop's own choice of application for the file's type.
class DesktopDocumentOpener : public DocumentOpener {
public:
    bool open(const QString &fileName) override;
};

} // namespace vellacor
