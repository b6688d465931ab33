#include "platform/folder_owner.h"

namespace qm {

// Windows has no superuser running commands for another account: files keep
// the access list of the folder they are made in.
bool becomeFolderOwner(const QString &, QString *) {
    return true;
}

} // namespace qm
