#pragma once

#include <QString>

class QWidget;

namespace qm {

class Prompter;

// The program's own modules, in programModulesDir(): windows whose libraries
// the program leaves unloaded until they are first opened, so they cost
// nothing before the login dialog. A module is loaded the first time one of
// its functions is asked for and kept to the end (its types stay registered
// with Qt).
//
// Every module exports this function, giving the version it was built as:
// a module left from another version is never called into.
inline constexpr const char *kModuleVersionFunction = "qm_module_version";
using ModuleVersionFunction = const char *(*)();

// The module's file where this program keeps it.
QString programModulePath(const char *fileName);

// The named function of the module in file (a path), or null with the reason
// in problem: the file is missing or cannot be loaded, is not one of ours, is
// of another version, or lacks the function.
void *programModuleFunction(const QString &file, const char *function, QString *problem);

// The named function of the module kept under fileName in programModulesDir();
// when it cannot be had, says so over parent ("无法打开<window>：…") and gives
// null.
void *programModuleFunctionOrSay(const char *fileName, const char *function, Prompter &prompter,
                                 QWidget *parent, const QString &window);

} // namespace qm
