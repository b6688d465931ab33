#include "companion/companion_messages.h"

#include "app/database_key.h"
#include "app/ini_file.h"
#include "platform/program_folder.h"

#include <cstdio>

namespace qm {

int failWith(const QString &text) {
    std::fprintf(stderr, "quenmori-admin: %s\n", qPrintable(text));
    return 1;
}

QString explainedInFolder(const DbError &error) {
    // A file that does not open with the key may have lost its key setting.
    if (error.kind() == DbErrorKind::NotADatabase) {
        const ProgramFolder folder = ProgramFolder::fromEnvironment();
        if (!IniFile::of(folder).engine().server) {
            if (const QString problem = keySettingProblem(folder); !problem.isEmpty())
                return problem + u'\n' + error.message();
        }
    }
    return error.explained();
}

int failWith(const DbError &error) {
    return failWith(explainedInFolder(error));
}

void checkBeforeWriting(Database &db) {
    if (!db.isLocalFile())
        return;
    db.open();
    if (db.isReadOnly())
        throw DbError(QStringLiteral("数据库文件 %1 是只读的（或其所在文件夹不能写入），没有改动任何数据。"
                                     "请让管理员给予写入权限后再试。")
                          .arg(db.path()));
    // A damaged file is not written to: the damage would spread into what is added.
    db.quickCheck();
}

int failWith(const std::exception &error) {
    return failWith(QStringLiteral("命令未能完成，没有改变任何数据。\n") +
                    QString::fromLocal8Bit(error.what()));
}

} // namespace qm
