#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

class ProgramFolder;
class Database;

struct InstallOptions {
    QString adminPassword; // trimmed by the caller
    QString adminName = QStringLiteral("admin");
    QString clinicName = QStringLiteral("我的诊所");
    bool demo = false; // also load a few drugs, formulas and stock phrases
};

// Creates a new database at path with the schema, the options row and user
// "001" holding all 27 permissions. The file is built beside the target and
// renamed into place, so a failure leaves nothing behind. Refuses an existing
// file. Throws DbError.
void initDatabase(const QString &path, const QString &key, const InstallOptions &options);
// What every new database gets, a file's or a server's: the options row, the
// administrator, the default caution rules and, when asked, the examples.
void fillNewDatabase(Database &db, const InstallOptions &options);
// Removes what an interrupted initDatabase() left in dir: its temporary
// database ".data-<id>.tmp" and the engine's files beside it, unless another
// install still holds them. Gives the names removed.
QStringList removeStaleTemporaries(const QString &dir);

// The first and last steps of making a new program folder, around the making
// of its database: prepareNewDatabaseKey() refuses an existing data.mdb,
// removes stale temporaries and gives the key the new database must carry (a
// fresh random one recorded in quenmori.ini first, or the one it already
// names); completeProgramFolder() adds databackup/ and, where missing, the
// default print template and the import templates, copied from sharedDir (the
// template built into the program when sharedDir has none). Files already in
// the folder are the clinic's and are kept.
QString prepareNewDatabaseKey(const ProgramFolder &folder);
// The same for a migration, which writes a raw key (the database opens
// without deriving one, so the desk starts quicker) even where quenmori.ini
// names a password: a fresh raw key replaces it there, unless backups in
// databackup/ may need that password (`rekey` then changes both). Gives
// whether the password was replaced.
QString prepareMigratedDatabaseKey(const ProgramFolder &folder, bool *passwordReplaced);
void completeProgramFolder(const ProgramFolder &folder, const QString &sharedDir);
void completeProgramFolder(const ProgramFolder &folder);

// Sets up a program folder for a new installation: the database with a fresh
// random key (or the key quenmori.ini already names), the key written to
// quenmori.ini before the database appears so it is never lost, the default
// print template Report/xycf.rmf when missing, and the backup folder. Refuses
// an existing data.mdb. Throws DbError.
void installProgramFolder(const ProgramFolder &folder, const InstallOptions &options);

// The default print template as shipped with the program.
QByteArray defaultTemplateBytes();

// The way every new database file is made: the schema is created in a
// temporary file beside the target, fill(db) writes the rows (and may check
// them), and only then is the file renamed into place. When fill throws, or the
// target appeared meanwhile, the temporary file is removed and nothing is left.
// Refuses an existing file. Throws DbError, or whatever fill throws.
void buildDatabase(const QString &path, const QString &key, const std::function<void(Database &)> &fill);

} // namespace qm
