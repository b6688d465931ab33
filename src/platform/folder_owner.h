#pragma once

#include <QString>

namespace qm {

// Run by the superuser (sudo) for a program folder that belongs to another
// account, the process takes on that account and its group, so that every
// file it writes there (backups, settings, journals) belongs to the folder's
// owner and stays usable by the program. Does nothing for anyone else, or for
// a folder the superuser owns or that does not exist yet. False, with the
// reason in Chinese, when the system refused the change.
bool becomeFolderOwner(const QString &folder, QString *error);

} // namespace qm
