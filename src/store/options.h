#pragma once

#include <QString>

namespace qm {

class Database;

// The installation's settings, from the first row of Tboption.
struct Options {
    QString clinicName;    // 名称
    QString title;         // 标题
    QString machineNo;     // 机号
    QString defaultDoctor; // 医生
    QString templatePath;  // 字符1
};

// With no row every setting is empty text. Throws DbError.
Options readOptions(Database &db);

// Writes the settings into the first row, creating the row when the table is
// empty. Throws DbError.
void writeOptions(Database &db, const Options &options);

} // namespace qm
