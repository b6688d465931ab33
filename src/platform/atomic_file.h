#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

// Replaces the file at path with bytes so that a crash at any moment leaves
// either the old file or the new one, whole: written beside the target,
// flushed, renamed over it, and the folder synced so the rename itself
// survives a power cut. A new file is readable by its owner only; a file that
// is replaced keeps its mode and, where allowed, its group, unless the bytes
// are private (patients' data): then the file is owner-only in every case.
// False with a reason on failure; the target is then untouched. Temporaries
// that an earlier, killed replacement of the same file left are removed.
enum class FileAccess { KeepMode, OwnerOnly };
bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                           FileAccess access = FileAccess::KeepMode);

// Removes what killed replacements of path left beside it (".<name>-<id>.tmp",
// which may hold a key), unless a replacement still at work holds them. Gives
// the names removed.
QStringList removeStaleReplacements(const QString &path);

// Makes the folder's entries (a rename, a new file) durable. False on failure.
bool syncFolder(const QString &dir);

} // namespace qm
