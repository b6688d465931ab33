// quenmori-admin pinyin [--full] [--gbk]: the pinyin of each line of standard
// input, for batch work and for trying the converter from a shell.
#include "companion/admin_commands.h"

#include "pinyin/hzspell.h"

#include <cstring>
#include <iostream>
#include <string>

namespace qm {

int runPinyinCommand(int argc, char **argv) {
    bool full = false;
    bool gbk = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--full")) {
            full = true;
        } else if (!std::strcmp(argv[i], "--gbk")) {
            gbk = true;
        } else {
            std::cerr << "quenmori-admin pinyin: unknown option '" << argv[i]
                      << "' (quenmori-admin pinyin --help tells the options)\n";
            return 2;
        }
    }

    std::string line;
    while (std::getline(std::cin, line)) {
        QByteArray out;
        if (gbk) {
            const QByteArrayView bytes(line.data(), qsizetype(line.size()));
            out = full ? HzSpellOf(bytes) : PyHeadOf(bytes);
        } else {
            const QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
            out = (full ? HzSpellOf(QStringView(text)) : PyHeadOf(QStringView(text))).toLatin1();
        }
        std::cout.write(out.constData(), out.size());
        std::cout.put('\n');
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace qm
