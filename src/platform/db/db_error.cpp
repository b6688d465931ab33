/*
 * Turns a failure kind into Chinese advice for a message box, and decides whether an error's own
 * text needs that advice in front of it. DbError keeps its text twice: as UTF-8 in the
 * std::runtime_error base for what(), and as the QString that explained() tests and shows.
 */
#include "platform/db/db_error.h"

namespace qm {

QString explanationOf(DbErrorKind kind) {
    switch (kind) {
    case DbErrorKind::NotADatabase:
        return QStringLiteral(
            "数据库文件无法读取：它不是本系统的数据库，或者与设置文件 quenmori.ini 中的数据库密码不符。"
            "请确认 data.mdb 和 quenmori.ini 来自同一次安装，或从备份恢复数据库。");
    case DbErrorKind::CantOpen:
        return QStringLiteral("数据库文件无法打开：文件不存在，或者当前用户没有读写它的权限。"
                              "请确认 data.mdb 在本系统的目录中，并让管理员检查文件权限。");
    case DbErrorKind::Corrupt:
        return QStringLiteral(
            "数据库文件已损坏，本次操作没有完成。请先备份现有文件，再从最近的备份恢复数据库。");
    case DbErrorKind::Full:
        return QStringLiteral("磁盘已满，本次操作没有保存。请清理磁盘空间后再试。");
    case DbErrorKind::Denied:
        return QStringLiteral("数据库文件不能写入，本次操作没有保存。请让管理员给予写入权限。");
    case DbErrorKind::InputOutput:
        return QStringLiteral("读写数据库文件时出错，本次操作没有完成。请检查磁盘或网络连接后再试。");
    case DbErrorKind::LostConnection:
        return QStringLiteral("与数据库服务器的连接已断开（服务器重新启动或网络中断），本次操作没有完成，"
                              "已写的部分也没有留下。程序会在下次操作时自动重新连接，请稍后再试。");
    case DbErrorKind::Busy:
        return QStringLiteral("数据库正被其他程序占用，本次操作没有完成。请稍后再试。");
    case DbErrorKind::Constraint:
        return QStringLiteral("数据库拒绝了这次修改，本次操作没有保存。");
    // Leaves the switch for the general text below, as a value outside the enum would.
    case DbErrorKind::Other:
        break;
    }
    return QStringLiteral("数据库操作出错，本次操作没有完成。如果再次出现，请与维护本系统的人员联系。");
}

namespace {

// Our own texts open in Chinese; an engine's own words are English, even
// where they name a table or column of ours ("UNIQUE constraint failed:
// ypb.序号"), and then need the explanation before them.
bool opensInChinese(const QString &text) {
    const QString trimmed = text.trimmed();
    // The first non-blank UTF-16 unit decides: 数 (U+6570) passes, the U of "UNIQUE" (U+0055) does
    // not. Empty text counts as not Chinese, which also keeps front() off an empty string.
    return !trimmed.isEmpty() && trimmed.front().unicode() >= 0x2E80;
}

} // namespace

DbError::DbError(const QString &message, DbErrorKind kind)
    : std::runtime_error(message.toStdString()), message_(message), kind_(kind) {}

QString DbError::explained() const {
    if (opensInChinese(message_))
        return message_;
    // An empty message leaves the explanation with a bare line break after it.
    return explanationOf(kind_) + u'\n' + message_;
}

} // namespace qm
