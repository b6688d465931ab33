/*
 * Replaces a file by writing a locked temporary beside it and renaming that over the target. The
 * lock links the two functions: cleanup takes a temporary it can lock as abandoned and removes it.
 */
#include "platform/atomic_file.h"

#include "platform/native_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace qm {

QStringList removeStaleReplacements(const QString &path) {
    const QFileInfo target(path);
    // The name is escaped so that its dots match literally, and the 32 hex digits are the Id128
    // form that replaceFileAtomically() puts into its temporaries.
    const QRegularExpression ours(QStringLiteral("^\\.") + QRegularExpression::escape(target.fileName()) +
                                  QStringLiteral("-[0-9a-f]{32}\\.tmp$"));
    QStringList removed;
    const QDir folder(target.absolutePath());
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!ours.match(name).hasMatch())
            continue;
        NativeFile file = NativeFile::openForReading(folder.filePath(name));
        if (!file.isOpen())
            continue;
        // A replacement at work holds a lock on its temporary until the rename.
        const bool held = !file.tryLock();
        file.close();
        if (!held && QFile::remove(folder.filePath(name)))
            removed << name;
    }
    if (!removed.isEmpty())
        syncFolder(target.absolutePath());
    return removed;
}

bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error, FileAccess access) {
    removeStaleReplacements(path);
    const QFileInfo target(path);
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
    NativeFile file = NativeFile::createOwnerOnly(temp);
    if (!file.isOpen()) {
        if (error)
            *error = file.error();
        return false;
    }
    // Tells a cleanup running in another process that this temporary is in use.
    file.tryLock();
    // The temporary starts out owner-only; the target's access is taken over before any byte is
    // written.
    if (access == FileAccess::KeepMode)
        file.takeAccessOf(path);
    const bool written = file.writeAll(bytes) && file.flushToDisk();
    // Read before close(), while the error still belongs to the failed write or flush.
    QString reason = written ? QString() : file.error();
    file.close();
    if (!written || !renameDurably(temp, path, &reason)) {
        if (error)
            *error = reason;
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace qm
