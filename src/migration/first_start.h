#pragma once

#include "migration/legacy_migration.h"

#include <QString>

namespace qm {

class ProgramFolder;

// What a program folder without data.mdb offers when the desk first starts
// there: a new clinic (what `quenmori-admin init` does) or the old program's
// database brought across (what `quenmori-admin migrate` does). The window is
// only a face over these.

struct NewClinicForm {
    QString clinicName;
    QString password;
    QString repeated;
};

// Why the form cannot be used yet, in Chinese; empty when it can.
QString newClinicProblem(const NewClinicForm &form);

// Makes the folder's database and the files beside it. Throws DbError (and
// std::exception when the password hash fails); nothing is left half made.
void startNewClinic(const ProgramFolder &folder, const NewClinicForm &form);

// Why the chosen old database cannot be brought across, in Chinese; empty
// when it can be tried.
QString oldDatabaseProblem(const ProgramFolder &folder, const QString &oldPath);

// Brings the old file into the folder's new data.mdb (the old file is only
// read). Throws MigrationError or DbError; then no data.mdb is left.
MigrationFigures bringOldDatabase(const ProgramFolder &folder, const QString &oldPath,
                                  const MigrationListener &listener = {});

// The table counts and fee sums of both files, one line a table, in Chinese.
QString figuresText(const MigrationFigures &figures);

// How the accounts of one computer come to use one clinic's folder.
enum class FolderSharing {
    Group,      // a group's folder, recorded by quenmori-admin share
    AccessList, // the folder's own access list (属性 › 安全), as on Windows
};

// The way of the system the program runs on.
FolderSharing systemFolderSharing();

// The greeting of the first start, naming the folder where the clinic's
// files will be kept and how to reach a clinic's folder elsewhere instead.
QString firstStartText(const ProgramFolder &folder, FolderSharing sharing = systemFolderSharing());

} // namespace qm
