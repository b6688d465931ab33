/*
 * Reads, writes and damages whole files for tests, and tries a database file with a key.
 */
#include "support/files.h"

#include "platform/db/database.h"
#include "platform/db/file/file_database.h"

#include <QFile>

namespace qm::test {

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void damageSecondPage(const QString &path) {
    QByteArray bytes = fileBytes(path);
    // An unreadable file comes back empty and stops here too.
    if (bytes.size() < 2 * 4096)
        qFatal("%s has no second page", qPrintable(path));
    // Changes bytes 4196 to 4295; XOR with a nonzero value alters every one.
    for (qsizetype i = 4096 + 100; i < 4096 + 200; ++i)
        bytes[i] = char(bytes[i] ^ 0x5a);
    writeBytes(path, bytes);
}

bool opensWith(const QString &path, const QString &key) {
    FileDatabase db(path, key);
    try {
        db.open();
        // Opening alone is not enough: the users must be readable as well.
        return db.scalar(QStringLiteral("select count(*) from manager")).toInt() >= 1;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace qm::test
