// share: one clinic folder for every account of a group on this computer.
#include "companion/admin_commands.h"

#include "platform/program_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

void say(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
}

int fail(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    return 1;
}

// Reads errno, so it has to be called straight after the system call that failed; another call in
// between can overwrite the reason.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The group's own: folders 2770 (what is made in them, a journal, a backup,
// stays in the group), files 0660. Links are left as they are.
bool giveToGroup(const QString &path, bool folder, gid_t group, QString *problem) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the link itself, not at its target. A link, or an entry that can no longer be
    // looked up, counts as done, so the walk in runShareCommand goes on past it.
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return true;
    // Owner -1 leaves the file's owner as it is. The group goes first because changing it may
    // clear the set-group-ID bit that chmod then sets; with 02770 new entries inherit the folder's
    // group. If lchown fails, chmod is skipped and errno still holds the reason.
    if (::lchown(name.constData(), uid_t(-1), group) != 0 ||
        ::chmod(name.constData(), folder ? 02770 : 0660) != 0) {
        *problem = QStringLiteral("无法把 %1 交给该用户组：%2。请用这些文件的主人或 sudo 运行此命令。")
                       .arg(path, systemReason());
        return false;
    }
    return true;
}

// The first folder above dir that an account of the group cannot pass
// through; empty when every one lets it.
QString closedParent(const QString &dir, gid_t group) {
    // Begins at the parent, since giveToGroup has already set dir itself, and climbs to the root:
    // for /srv/clinic/data it tests /srv/clinic, /srv and /. A folder that stat cannot look up is
    // reported as closed too.
    for (QDir up(dir); up.cdUp();) {
        struct stat st {};
        if (::stat(QFile::encodeName(up.absolutePath()).constData(), &st) != 0)
            return up.absolutePath();
        // Only the search (x) bit matters here, not reading. 0755 passes for everyone, 0750 passes
        // only if the folder belongs to this group, and 0700 stops the climb.
        const bool passes = (st.st_mode & S_IXOTH) || (st.st_gid == group && (st.st_mode & S_IXGRP));
        if (!passes)
            return up.absolutePath();
        if (up.isRoot())
            break;
    }
    return {};
}

bool writeRecord(const QString &record, const QString &dir) {
    if (!QDir().mkpath(QFileInfo(record).absolutePath()))
        return false;
    QFile file(record);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write((dir + QLatin1Char('\n')).toUtf8()) > 0 && file.flush();
    file.close();
    // Every account reads it to find the folder.
    return written && QFile::setPermissions(record, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

int runShareCommand(const CommandCall &call) {
    const QString groupName = call.value("group");
    if (groupName.isEmpty())
        return call.usageError();
    const QString dir = call.isSet("folder") ? QDir(call.value("folder")).absolutePath()
                                             : ProgramFolder::fromEnvironment().dir();
    const ProgramFolder folder(dir);
    // Requiring the database here keeps a mistyped --folder from having the modes of an unrelated
    // tree changed.
    if (!QFileInfo::exists(folder.databasePath()))
        return fail(QStringLiteral("%1 里没有诊所的数据库 data.mdb：请用 --folder 指明诊所的文件夹，"
                                   "或先运行 quenmori-admin init。")
                        .arg(folder.dir()));
    const struct group *found = ::getgrnam(groupName.toLocal8Bit().constData());
    if (!found)
        return fail(QStringLiteral("没有名为 %1 的用户组。请先运行 groupadd %1，再用 usermod -aG %1 账户名 "
                                   "把要用本系统的每个账户加进去。")
                        .arg(groupName));
    const gid_t group = found->gr_gid;

    // databackup/ too: each account's backups go there.
    QDir().mkpath(folder.backupDir());
    QString problem;
    // The iterator below lists only what lies inside the folder, so the folder itself is handled
    // separately. A failure stops the run, and entries already changed stay changed.
    if (!giveToGroup(folder.dir(), true, group, &problem))
        return fail(problem);
    // Hidden entries are included. Links to folders are not followed, so the walk stays inside the
    // clinic folder.
    QDirIterator entries(folder.dir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!giveToGroup(path, entries.fileInfo().isDir() && !entries.fileInfo().isSymLink(), group,
                         &problem))
            return fail(problem);
    }
    say(QStringLiteral("已把 %1 交给用户组 %2：文件夹 2770，文件 0660。").arg(folder.dir(), groupName));

    int status = 0;
    if (const QString closed = closedParent(folder.dir(), group); !closed.isEmpty()) {
        say(QStringLiteral("注意：组内其他账户进不了文件夹 %1，也就用不了诊所的文件夹。请把诊所的文件夹移到"
                           "各账户都能进入的地方（例如 /srv/quenmori）后再运行此命令。")
                .arg(closed));
        // The run continues: the record is still attempted, but the exit code stays 1 even if that
        // succeeds.
        status = 1;
    }
    const QString record = sharedFolderRecordPath();
    if (!writeRecord(record, folder.dir())) {
        say(QStringLiteral("未能把这个文件夹记在 %1（%2），需要管理员权限：请用 sudo quenmori-admin share "
                           "--group %3 --folder %4 再运行一次；或在组内每个账户里把环境变量 QUENMORI_HOME "
                           "设为 %4。")
                .arg(record, systemReason(), groupName, folder.dir()));
        return 1;
    }
    say(QStringLiteral("已记在 %1：组内每个账户从菜单启动本系统都会用这个文件夹。账户刚加入用户组时，"
                       "要重新登录一次才生效。")
            .arg(record));
    return status;
}

} // namespace qm
