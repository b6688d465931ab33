#pragma once

#include <QString>

class QWidget;

namespace qm {

class Database;
class Prompter;

// True when the user's row in manager holds true in qx<number>. Read afresh on
// every call so a change in the user editor applies to the very next command.
// No row, or an empty flag, means no.
bool hasPermission(Database &db, const QString &userName, int number);

// "你没有进行此操作的权限,权限标识NN,请与管理员联系 ！"
QString refusalText(int number);

// The calling pattern of every guarded command: asks hasPermission and, when
// refused, shows the refusal (caption "提示", question icon, OK). A database
// error is shown in the engine's words and also refuses.
bool checkPermission(Database &db, Prompter &prompter, QWidget *parent, const QString &userName, int number);

} // namespace qm
