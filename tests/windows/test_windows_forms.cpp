// The Windows forms of the bottom layer, read back from the system itself:
// the DACL of an owner-only file and folder, a clinic folder named in
// Chinese, the crash settings that keep the key out of dumps.
#include "platform/core_dumps.h"
#include "platform/native_file.h"
#include "platform/system_text.h"
#include "platform/this_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

using namespace qm;

namespace {

// The DACL of a file or folder as SDDL ("D:P(A;;FA;;;S-1-5-…)…").
QString daclOf(const QString &path) {
    // The system allocates the descriptor and dacl points into it, so the one LocalFree of the
    // descriptor releases both.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // This function returns the error code itself instead of setting the last error. "unreadable"
    // does not begin with "D:", so a caller's check of that prefix fails and shows the word.
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return QStringLiteral("unreadable");
    wchar_t *text = nullptr;
    QString sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text, nullptr)) {
        // Copied before the system's buffer is freed. If the conversion fails, the text stays
        // empty and the "D:" check fails as well.
        sddl = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

// "rights:trustee" of each allowing entry of an SDDL DACL.
QStringList trusteesOf(const QString &dacl) {
    QStringList grants;
    // An SDDL entry has six fields: type, flags, rights, object, inherited object and trustee.
    // Only type A, allow, matches, and the third and sixth are captured: "(A;;FA;;;SY)" becomes
    // "FA:SY".
    static const QRegularExpression entry(QStringLiteral("\\(A;[^;]*;([^;]*);[^;]*;[^;]*;([^)]*)\\)"));
    for (auto m = entry.globalMatch(dacl); m.hasNext();) {
        const auto found = m.next();
        grants << found.captured(1) + QLatin1Char(':') + found.captured(2);
    }
    return grants;
}

// Gives the SID of the account that runs the test as text, the form in which SDDL names an account
// that has no short alias.
QString accountSid() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    // The first call has no buffer and serves only to learn the size; the second one fills it.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The TOKEN_USER at the start points to a SID further on in the same buffer, so the buffer
    // must live until the SID has been turned into text.
    QByteArray buffer(int(size), '\0');
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    wchar_t *text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text);
    const QString sid = QString::fromWCharArray(text);
    ::LocalFree(text);
    return sid;
}

} // namespace

class WindowsFormsTest : public QObject {
    Q_OBJECT
  private slots:
    void ownerOnlyFilesAndFoldersKeepOthersOut() {
        QTemporaryDir dir;
        // Neither of the two levels exists in the fresh temporary folder, so the parent has to be
        // made on the way.
        const QString folder = dir.filePath(QStringLiteral("诊所/数据"));
        QString error;
        QVERIFY2(makeOwnerOnlyFolder(folder, &error), qPrintable(error));
        const QString path = folder + QStringLiteral("/data.mdb");
        NativeFile file = NativeFile::createOwnerOnly(path);
        QVERIFY2(file.isOpen(), qPrintable(file.error()));
        // The && stops at the first step that fails. The file is closed before its DACL and
        // content are read back.
        QVERIFY(file.writeAll("处方") && file.flushToDisk() && file.close());
        // The account has full access, and no one but it, SYSTEM and the
        // administrators has any (Wine keeps no descriptor of its own where
        // the file system has no extended attributes, and gives one made
        // from the owner-only mode: the same people).
        const QString sid = accountSid();
        for (const QString &p : {path, folder}) {
            const QString dacl = daclOf(p);
            QVERIFY2(dacl.startsWith(QStringLiteral("D:")), qPrintable(dacl));
            const QStringList grants = trusteesOf(dacl);
            QVERIFY2(grants.contains(QStringLiteral("FA:") + sid), qPrintable(dacl));
            for (const QString &grant : grants) {
                // Takes all that follows the first colon, so "FA:SY" gives "SY". A SID contains
                // hyphens but no colon, so it comes through whole.
                const QString who = grant.section(QLatin1Char(':'), 1);
                QVERIFY2(who == sid || who == QLatin1String("SY") || who == QLatin1String("BA"),
                         qPrintable(dacl));
            }
        }
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("处方"));
    }

    void aNewFileRefusesAnExistingOne() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("数据.mdb"));
        // The object is a temporary that is gone after this statement. The file it made stays on
        // disk, and that is what the second creation must refuse.
        QVERIFY(NativeFile::createOwnerOnly(path).isOpen());
        NativeFile again = NativeFile::createOwnerOnly(path);
        QVERIFY(!again.isOpen());
        // existed() lets a caller tell a name already taken from any other reason for not opening.
        QVERIFY(again.existed());
        QVERIFY2(again.error().contains(QStringLiteral("文件")), qPrintable(again.error()));
    }

    void replacementIsDurableAndReplaces() {
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("新.tmp")),
                      to = dir.filePath(QStringLiteral("旧.ini"));
        // The two files hold different bytes, so finding "new" under the old name shows which
        // content won. Each QFile closes at the end of its round, before the rename, since Windows
        // may refuse to rename or replace an open file.
        for (const auto &[path, bytes] :
             {std::pair{from, QByteArray("new")}, std::pair{to, QByteArray("old")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        QString error;
        QVERIFY2(renameDurably(from, to, &error), qPrintable(error));
        QFile f(to);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QVERIFY(!QFile::exists(from));
    }

    // Both handles belong to this one process, so the lock must be tied to the handle and not to
    // the process.
    void aLockIsHeldAgainstOtherHandles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("锁"));
        NativeFile writer = NativeFile::createOwnerOnly(path);
        QVERIFY(writer.tryLock());
        NativeFile other = NativeFile::openForReading(path);
        QVERIFY(other.isOpen());
        QVERIFY(!other.tryLock());
        // There is no separate unlock here: closing the handle that holds the lock must be enough
        // for the other to get it.
        writer.close();
        QVERIFY(other.tryLock());
    }

    void systemErrorsReadInChinese() {
        QVERIFY(systemErrorText(ERROR_FILE_NOT_FOUND).startsWith(QStringLiteral("系统找不到指定的文件。")));
        // The text must also carry the system's error number, which is 5 for ERROR_ACCESS_DENIED.
        QVERIFY(systemErrorText(ERROR_ACCESS_DENIED).contains(QStringLiteral("5")));
        // Here the folders are missing as well, so the system reports a path not found, with other
        // words than for a missing file.
        NativeFile missing = NativeFile::openForReading(QStringLiteral("C:/没有/这个/文件"));
        QVERIFY(!missing.isOpen());
        QVERIFY2(missing.error().startsWith(QStringLiteral("系统找不到指定的路径。")),
                 qPrintable(missing.error()));
    }

    void crashesShowNoDialogAndLeaveNoDump() {
        QVERIFY(forbidCoreDumps());
        // The error mode belongs to the whole process, so it is read after forbidCoreDumps has set
        // it. The flags are tested one by one, as others may be set beside them.
        const UINT mode = ::GetErrorMode();
        QVERIFY(mode & SEM_NOGPFAULTERRORBOX);
        QVERIFY(mode & SEM_FAILCRITICALERRORS);
    }

    void networkDrivesAreTold() {
        // A path to a server's share must be recognised with forward slashes and with backslashes;
        // a drive letter path such as C: must not be.
        QVERIFY(isOnNetworkDrive(QStringLiteral("//诊所服务器/共享/data.mdb")));
        QVERIFY(isOnNetworkDrive(QStringLiteral("\\\\server\\share\\data.mdb")));
        QVERIFY(!isOnNetworkDrive(QStringLiteral("C:/诊所/数据/data.mdb")));
    }

    void theExecutableFolderIsFoundWithoutAnApplication() {
        // The test has to be run from a folder named bin, or this comparison fails.
        QCOMPARE(QDir(executableFolder()).dirName(), QStringLiteral("bin"));
        QVERIFY(!processHasEnded(currentProcessId()));
    }
};

QTEST_GUILESS_MAIN(WindowsFormsTest)
#include "test_windows_forms.moc"
