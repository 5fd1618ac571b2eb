#pragma once
// Putting a received desk in the place of the one beside the launcher.
//
// Linux replaces the file of a running program in one rename, so the
// download is renamed straight over the desk. Windows refuses to overwrite
// or delete a running executable but lets it be renamed: the new desk is
// received beside it, the present one moved aside, and the new one renamed
// into its place; the copy moved aside goes once the new desk has started
// (or at a later start, while something still runs it).

#include <QString>

namespace vellacor::pardelo {

// Where the download is written: the desk path itself, or beside it.
QString receivingPath(const QString &deskPath);

// Puts what was received at receivingPath() in the desk's place. Empty on
// success, else the system's reason; the desk present before stays then.
QString putInPlace(const QString &deskPath);

// Removes the copy moved aside, when there is one and nothing runs it.
void removeOldCopy(const QString &deskPath);

// The Windows way, on any system: "<desk>.new" renamed into the place of
// the desk, which is kept as "<desk>.old" meanwhile.
QString newCopyPath(const QString &deskPath);
QString oldCopyPath(const QString &deskPath);
QString replaceMovingAside(const QString &deskPath);

} // namespace vellacor::pardelo
