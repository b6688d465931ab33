// share on Windows: folders there are shared through their access lists.
#include "companion/admin_commands.h"

#include <cstdio>

namespace qm {

int runShareCommand(const CommandCall &) {
    std::fputs("Windows 上不需要此命令：请在文件夹的“属性 › 安全”里让要用本系统的账户能读写诊所的文件夹。\n",
               stderr);
    return 1;
}

} // namespace qm
