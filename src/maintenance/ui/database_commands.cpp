#include "maintenance/ui/database_commands.h"

#include "app/database_key.h"
#include "app/session.h"
#include "maintenance/backup.h"
#include "maintenance/restore.h"
#include "maintenance/server_maintenance.h"
#include "maintenance/ui/compaction_window.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/native_file.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/ui/wait_for_work.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

namespace {

// The message boxes of these two commands are plain notices without an icon.
void tell(Session &session, QWidget *parent, const QString &text) {
    session.prompter().show(parent, {QStringLiteral("提示"), Icon::None, text, Ok});
}

QString fileKeyQuestion() {
    return QStringLiteral("这个备份文件无法用本系统现在的数据库密码打开。如果它是在更换数据库密码之前，"
                          "或在另一台电脑上备份的，请输入当时的数据库密码"
                          "（那时quenmori.ini中“password=”后面的内容）：");
}

// The command's own failure text, with the reason on the next line.
QString failure(const char *text, const QString &reason) {
    return QString::fromUtf8(text) + QLatin1Char('\n') + reason;
}

} // namespace

void backUpDatabase(Session &session, QWidget *parent) {
    if (const QString elsewhere = serverMaintenanceNotice(session.db(), MaintenanceWork::Backup);
        !elsewhere.isEmpty()) {
        tell(session, parent, elsewhere);
        return;
    }
    const QString target = backupFilePath(session.folder(), session.clock().now().date());
    if (QFileInfo::exists(target)) {
        const QString question = QStringLiteral("今天您已经备份了数据库! 文件名为: %1 是否要覆盖?")
                                     .arg(QDir::toNativeSeparators(target));
        if (!session.prompter().askBeforeLoss(parent, QStringLiteral("警告"), question))
            return;
    }
    // Copied and checked on a connection of its own, so the desk keeps
    // painting through the seconds a large database takes.
    const QString path = session.db().path(), key = session.db().key();
    try {
        waitForWork(parent, QStringLiteral("正在备份数据库……"), [&] {
            FileDatabase own(path, key);
            writeVerifiedBackup(own, target);
        });
        tell(session, parent,
             QStringLiteral("数据库文件备份成功! 文件为: %1").arg(QDir::toNativeSeparators(target)));
    } catch (const DbError &e) {
        tell(session, parent, failure("数据库文件备份失败!", e.message()));
    }
}

void restoreDatabaseFromBackup(Session &session, QWidget *parent) {
    if (const QString elsewhere = serverMaintenanceNotice(session.db(), MaintenanceWork::Restore);
        !elsewhere.isEmpty()) {
        tell(session, parent, elsewhere);
        return;
    }
    if (!session.prompter().askBeforeLoss(parent, QStringLiteral("警告"),
                                          QStringLiteral("恢复后将覆盖现在的数据,您真的要恢复吗?")))
        return;
    const QString dir = session.folder().backupDir();
    QDir().mkpath(dir);
    const QString chosen = session.services().files->openFile(
        parent, QString(), dir, QStringLiteral("门诊处方数据库备份文件(*.bak)"));
    if (chosen.isEmpty())
        return;
    QString problem;
    bool replaced = false;
    // A backup made under another key (before a change of key, on another
    // computer) is restored with that key, asked for until it opens the file
    // or the user gives up. The key a cut-off change of key left pending is
    // tried first, unasked: some backups took it already.
    QString fileKey;
    QStringList untried = otherBackupKeys(session.folder());
    bool typed = false;
    for (bool again = true; again;) {
        again = false;
        problem.clear();
        try {
            // Copied, checked and put in place on a connection of its own, so
            // the desk keeps painting; the desk's connection stays open and
            // reads the new content.
            const ProgramFolder folder = session.folder();
            const QString key = session.db().key();
            const QDateTime now = session.clock().now();
            const WriteActor actor = session.db().actor();
            // Where an open file cannot be replaced by name, the desk's
            // connection lets go of it first, in case it is damaged and is
            // replaced so; the next statement opens it again.
            if (!openFilesCanBeReplaced())
                session.db().close();
            bool renamed = false;
            waitForWork(parent, QStringLiteral("正在检查并恢复数据库……"), [&] {
                const RowCounts counts = prepareRestore(chosen, folder, key, fileKey);
                FileDatabase own(folder.databasePath(), key);
                own.setActor(actor);
                renamed = installRestore(own, folder, now, counts, chosen).fileRenamed;
            });
            // A damaged file was replaced by name: the desk's connection
            // still holds the old one.
            if (renamed)
                session.db().close();
            replaced = true;
        } catch (const RestoreRefused &e) {
            problem = e.reason;
            if (e.keyRefused && !untried.isEmpty()) {
                fileKey = untried.takeFirst();
                again = true;
            } else if (e.keyRefused) {
                const QString ask = (typed ? e.reason + QLatin1Char('\n') : QString()) + fileKeyQuestion();
                const std::optional<QString> answer =
                    session.prompter().askSecret(parent, QStringLiteral("数据库恢复"), ask);
                again = answer && !answer->trimmed().isEmpty();
                if (again) {
                    fileKey = answer->trimmed();
                    typed = true;
                }
            }
        } catch (const DbError &e) {
            problem = e.message();
        }
    }
    // New content under the lists: they read again.
    if (replaced)
        session.announceDatabaseReplaced();
    if (problem.isEmpty())
        tell(session, parent, QStringLiteral("数据库文件恢复成功!"));
    else
        tell(session, parent, failure("数据库文件恢复失败!", problem));
}

void openCompaction(Session &session, QWidget *parent) {
    if (const QString elsewhere = serverMaintenanceNotice(session.db(), MaintenanceWork::Compaction);
        !elsewhere.isEmpty()) {
        tell(session, parent, elsewhere);
        return;
    }
    CompactionWindow window(session, parent);
    session.services().dialogs->exec(window);
}

} // namespace qm
