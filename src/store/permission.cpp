/*
 * Derives the list, the captions and the column names of the permissions from their numbers alone.
 * This relies on the enumerators running from 1 to kPermissionCount without a gap, with the
 * captions in the same order.
 */
#include "store/permission.h"

namespace qm {

namespace {

// The user editor's captions; 21 has always been written without its blank.
constexpr const char *kCaptions[kPermissionCount] = {
    "01 新建",           "02 保存",           "03 打印",           "04 处方管理",       "05 药品表",
    "06 住址表",         "07 验方表",         "08 诊断表",         "09 医嘱表",         "10 既往史表",
    "11 临床症状表",     "12 基本设置",       "13 管理员设置",     "14 数据库备份",     "15 数据库恢复",
    "16 数据库压缩",     "17 处方管理/删除",  "18 处方管理/清空",  "19 处方管理/打印",  "20 处方管理/导出",
    "21处方管理/保存回访", "22 药品表维护/修改", "23 药品表维护/删除", "24 药品表维护/清空", "25 药品表维护/导出",
    "26 导入药品数据",   "27 导入处方数据",
};

} // namespace

const std::array<Permission, kPermissionCount> &allPermissions() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const std::array<Permission, kPermissionCount> all = [] {
        std::array<Permission, kPermissionCount> a{};
        for (int i = 0; i < kPermissionCount; ++i)
            a[std::size_t(i)] = static_cast<Permission>(i + 1);
        return a;
    }();
    return all;
}

QString permissionCaption(Permission p) {
    // Captions count from 0 and permissions from 1: SaveSlip is 2 and reads entry 1, "02 保存".
    return QString::fromUtf8(kCaptions[permissionNumber(p) - 1]);
}

QString permissionColumn(Permission p) {
    return QStringLiteral("qx%1").arg(permissionNumber(p));
}

} // namespace qm
