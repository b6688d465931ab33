// quenmori-admin pinyin [--full] [--gbk]: the pinyin of each line of standard
// input, for batch work and for trying the converter from a shell.
#include "companion/admin_commands.h"

#include "pinyin/hzspell.h"

#include <iostream>
#include <string>

namespace qm {

namespace {

// Turns lines of standard input into pinyin on standard output, one output line for each input
// line, as initials or with --full as whole syllables. The input is taken as UTF-8 text, or with
// --gbk as raw bytes.
int runPinyinCommand(const CommandCall &call) {
    const bool full = call.isSet("full");
    const bool gbk = call.isSet("gbk");

    std::string line;
    while (std::getline(std::cin, line)) {
        QByteArray out;
        if (gbk) {
            // A view of the line's own bytes, with no decoding; it is used up before getline
            // overwrites the line.
            const QByteArrayView bytes(line.data(), qsizetype(line.size()));
            out = full ? HzSpellOf(bytes) : PyHeadOf(bytes);
        } else {
            const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
            out = (full ? HzSpellOf(QStringView(text)) : PyHeadOf(QStringView(text))).toLatin1();
        }
        // Written by length and not as a C string, so the bytes go out exactly as they are.
        std::cout.write(out.constData(), out.size());
        std::cout.put('\n');
    }
    std::cout.flush();
    // The flush comes first so that a late write error, such as a full disk, still shows in the
    // exit code.
    return std::cout ? 0 : 1;
}

} // namespace

const AdminCommand &pinyinCommand() {
    static const AdminCommand command{"pinyin",
                                      {
                                          {{flag("full"), flag("gbk"), note("< lines")}},
                                      },
                                      "  写出每一行的拼音首字母，加 --full 时写出全拼；输入为 UTF-8，\n"
                                      "  加 --gbk 时按原样读入 GBK 字节。\n",
                                      runPinyinCommand};
    return command;
}

} // namespace qm
