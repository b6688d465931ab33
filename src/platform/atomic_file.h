#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// Replaces the file at path with bytes so that a crash at any moment leaves
// either the old file or the new one, whole: written beside the target,
// flushed, renamed over it, and the folder synced so the rename itself
// survives a power cut. A new file is readable by its owner only; a file that
// is replaced keeps its mode and, where allowed, its group. False with a
// reason on failure; the target is then untouched.
bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

// Makes the folder's entries (a rename, a new file) durable. False on failure.
bool syncFolder(const QString &dir);

} // namespace qm
