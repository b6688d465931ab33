#pragma once

#include <QString>
#include <QStringList>

namespace qm {

class Database;
class ProgramFolder;

// The keys besides the database's own that a backup of this folder may be
// under: the pending key of a change of key that was cut off, which some
// backups took already. Empty when there is none.
QStringList otherBackupKeys(const ProgramFolder &folder);

// Whether the desk should tell an administrator, once, that `rekey` would
// speed up its start: the folder's own data.mdb opens with a password (the
// cipher key is derived from it at every start) and this was not said before.
bool rekeyWouldSpeedUpStart(const ProgramFolder &folder, const Database &db);
// Records that it was said. False when quenmori.ini cannot be written (it is
// then said again at the next start).
bool recordRekeySuggested(const ProgramFolder &folder);
QString rekeySuggestionText();

// The keys a key file offers for a backup made elsewhere or before a change
// of key: a quenmori.ini gives the key it names (and a pending one); any other
// file gives its first line, blanks around it removed. Empty when the file
// cannot be read or names no key.
QStringList keysFromKeyFile(const QString &path);

} // namespace qm
