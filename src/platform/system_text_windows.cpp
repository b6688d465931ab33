/*
 * Turns a Windows error code into one sentence for the user. A fixed table is searched first, then
 * the system's messages in Simplified Chinese, then in its default language, and a general phrase
 * stands in when none of them has a text.
 */
#include "platform/system_text.h"

#include <windows.h>

namespace qm {

QString systemErrorText(unsigned long code) {
    // Windows' own Chinese wording, for the errors a file or a library gives.
    static const struct {
        unsigned long code;
        const char *text;
    } common[] = {
        {ERROR_FILE_NOT_FOUND, "系统找不到指定的文件。"},
        {ERROR_PATH_NOT_FOUND, "系统找不到指定的路径。"},
        {ERROR_ACCESS_DENIED, "拒绝访问。"},
        {ERROR_NOT_ENOUGH_MEMORY, "存储空间不足，无法处理此命令。"},
        {ERROR_WRITE_PROTECT, "介质受写入保护。"},
        {ERROR_NOT_READY, "设备未就绪。"},
        {ERROR_SHARING_VIOLATION, "另一个程序正在使用此文件，进程无法访问。"},
        {ERROR_LOCK_VIOLATION, "另一个程序已锁定文件的一部分，进程无法访问。"},
        {ERROR_HANDLE_DISK_FULL, "磁盘已满。"},
        {ERROR_NETNAME_DELETED, "指定的网络名不再可用。"},
        {ERROR_FILE_EXISTS, "文件存在。"},
        {ERROR_DISK_FULL, "磁盘空间不足。"},
        {ERROR_INVALID_NAME, "文件名、目录名或卷标语法不正确。"},
        {ERROR_MOD_NOT_FOUND, "找不到指定的模块。"},
        {ERROR_PROC_NOT_FOUND, "找不到指定的程序。"},
        {ERROR_DIR_NOT_EMPTY, "目录不是空的。"},
        {ERROR_ALREADY_EXISTS, "当文件已存在时，无法创建该文件。"},
        {ERROR_BAD_EXE_FORMAT, "不是有效的 Win32 应用程序。"},
    };
    // Ends the text on both return paths: code 5 gives "拒绝访问。（错误 5）".
    const QString number = QStringLiteral("（错误 %1）").arg(code);
    for (const auto &c : common)
        if (c.code == code)
            return QString::fromUtf8(c.text) + number;
    // The call allocates the text itself and stores its address here, hence the casts below; it
    // must be released with LocalFree().
    wchar_t *text = nullptr;
    // Without IGNORE_INSERTS, a message holding %1 would need arguments, and none are passed.
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length =
        ::FormatMessageW(flags, nullptr, DWORD(code), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
                         reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        length =
            ::FormatMessageW(flags, nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System messages end with a line break; trimming it keeps the number on the same line.
    QString message =
        length > 0 ? QString::fromWCharArray(text, int(length)).trimmed() : QStringLiteral("系统错误。");
    if (text)
        ::LocalFree(text);
    return message + number;
}

} // namespace qm
