#include "platform/folder_owner.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

bool becomeFolderOwner(const QString &folder, QString *error) {
    struct stat info {};
    if (::geteuid() != 0 || ::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid == 0)
        return true;
    // The groups first: once the user is changed, they can no longer be.
    if (::setgroups(0, nullptr) != 0 || ::setgid(info.st_gid) != 0 || ::setuid(info.st_uid) != 0) {
        if (error)
            *error = QStringLiteral("无法以程序目录 %1 的所有者身份运行：%2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace qm
