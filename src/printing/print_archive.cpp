#include "printing/print_archive.h"

#include "platform/atomic_file.h"
#include "platform/native_file.h"
#include "report/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace qm {

namespace {

const QString kUnsaved = QStringLiteral("未保存");
constexpr int kLongestName = 40;
// "2024-03": the archive's month folders.
const QStringList kMonthFolders{QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]")};

// A name as a part of a file name on any system: no separators, no
// characters Windows refuses, no leading dots, not too long.
QString safeNamePart(const QString &name) {
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]"));
    QString part = name;
    part.replace(refused, QStringLiteral("_"));
    part = part.trimmed();
    while (part.startsWith(QLatin1Char('.')))
        part.remove(0, 1);
    part = part.left(kLongestName).trimmed();
    return part.isEmpty() ? QStringLiteral("无名") : part;
}

QString numberPart(const QString &number) {
    const QString n = safeNamePart(number.trimmed());
    return number.trimmed().isEmpty() ? kUnsaved : n;
}

// The month folders are made for the owner alone, like the copies in them:
// a new one so from its first moment (on Windows by its access list), one
// already there by its mode.
bool makePrivateFolder(const QString &path) {
    if (!makeOwnerOnlyFolder(path, nullptr))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString PrintArchive::fileNameFor(const QDateTime &printed, const QString &number, const QString &name) {
    return printed.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QLatin1Char('-') + numberPart(number) +
           QLatin1Char('-') + safeNamePart(name) + QStringLiteral(".pdf");
}

QString PrintArchive::keep(const Report &report, const QPageLayout &layout, const QDateTime &printed,
                           const QString &number, const QString &name, QString *error) const {
    const QString month = dir_ + QLatin1Char('/') + printed.toString(QStringLiteral("yyyy-MM"));
    if (!makePrivateFolder(dir_) || !makePrivateFolder(month)) {
        *error = QStringLiteral("无法建立文件夹<%1>").arg(QDir::toNativeSeparators(month));
        return {};
    }
    const QString file = fileNameFor(printed, number, name);
    QString path = month + QLatin1Char('/') + file;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = month + QLatin1Char('/') + file.chopped(4) + QStringLiteral(" (%1).pdf").arg(n);
    if (!report.writePdf(path, layout, error))
        return {};
    return path;
}

QStringList PrintArchive::copiesOf(const QString &number, const QString &name) const {
    // The date and time lead the name, so sorting the names sorts the copies.
    const QString tail = QLatin1Char('-') + numberPart(number) + QLatin1Char('-') + safeNamePart(name);
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}(-.*?)( \\(\\d+\\))?\\.pdf$"));
    QStringList found;
    const QDir root(dir_);
    for (const QString &month : root.entryList(kMonthFolders, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(root.filePath(month));
        for (const QString &file : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            const auto m = shape.match(file);
            if (m.hasMatch() && m.captured(1) == tail)
                found << folder.filePath(file);
        }
    }
    // A second copy of the same second ("… (2).pdf") was printed after the first.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).completeBaseName() > QFileInfo(b).completeBaseName();
    });
    return found;
}

int PrintArchive::copyInto(const QString &target, QString *error) const {
    int copied = 0;
    const QDir root(dir_);
    for (const QString &month : root.entryList(kMonthFolders, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir from(root.filePath(month));
        const QString to = target + QLatin1Char('/') + month;
        if (!makePrivateFolder(target) || !makePrivateFolder(to)) {
            *error = QStringLiteral("无法建立文件夹<%1>").arg(QDir::toNativeSeparators(to));
            return -1;
        }
        for (const QString &file : from.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
            const QString copy = to + QLatin1Char('/') + file;
            if (QFileInfo::exists(copy))
                continue; // a copy is never changed once written
            QFile in(from.filePath(file));
            if (!in.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("无法读取文件<%1>").arg(QDir::toNativeSeparators(in.fileName()));
                return -1;
            }
            QString reason;
            if (!replaceFileAtomically(copy, in.readAll(), &reason, FileAccess::OwnerOnly)) {
                *error = QStringLiteral("无法写入文件<%1>：%2").arg(QDir::toNativeSeparators(copy), reason);
                return -1;
            }
            ++copied;
        }
    }
    return copied;
}

QString archiveFailedText(const QString &reason) {
    return QStringLiteral("打印存档未能保存：%1").arg(reason);
}

} // namespace qm
