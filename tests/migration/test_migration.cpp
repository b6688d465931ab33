// Bringing the old program's Jet 4 database across, from the fixtures and from
// damaged copies of them.
#include "jet_patch.h"
#include "support/audit_check.h"
#include "support/files.h"
#include "support/test_database.h"

#include "app/ini_file.h"
#include "app/passwords.h"
#include "migration/jet_file.h"
#include "migration/legacy_migration.h"
#include "pinyin/hzspell.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/file/file_key.h"
#include "platform/program_folder.h"
#include "store/options.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"
#include "store/user_rows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace qm;
using qm::test::fileBytes;
using qm::test::fixturePath;
using qm::test::kTestKey;
using qm::test::writeBytes;

namespace {

// What a migration into a fresh folder gave: figures, notes, or the error.
struct Outcome {
    // Set only when the migration returned normally, so testing it tells success from failure.
    std::optional<MigrationFigures> figures;
    // Notes are added as they arrive, so those given before a failure are kept as well.
    QStringList notes;
    QString error;
};

// Turns the two expected kinds of exception into text, so a test can examine a failure like any
// other result. Another kind of exception is not caught here and fails the test. The new file is
// made with kTestKey, which the tests then use to open it.
Outcome migrate(const QString &oldPath, const QString &newPath) {
    Outcome out;
    MigrationListener listener;
    // The listener keeps a reference to out, which holds because the listener is used only while
    // this function runs.
    listener.note = [&out](const QString &n) { out.notes << n; };
    try {
        out.figures = migrateLegacyDatabase(oldPath, newPath, kTestKey, listener);
    } catch (const MigrationError &e) {
        out.error = e.message();
    } catch (const DbError &e) {
        out.error = e.message();
    }
    return out;
}

} // namespace

// Most tests here run migrate on a fixture, or on a copy changed in memory, and then open the new
// file to compare it with values known from the fixture. The last two start the quenmori-admin
// program and judge it by exit code, output and the folder it leaves. Each test has its own
// temporary folders, so their order does not matter.
class MigrationTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this slot first, and a skip here skips every test of the class.
    void initTestCase() {
        if (!qm::jetFilesCanBeRead())
            QSKIP("this build has no reader of the old program's databases (built without mdbtools' source)");
    }
    void bringsEveryRowAcross_data();
    void bringsEveryRowAcross();
    void usersLogInWithTheirOldPasswords();
    void leavesTheOldFileAndAnExistingDatabaseAlone();
    void badInputFailsWithNothingLeft_data();
    void badInputFailsWithNothingLeft();
    void reportsMissingAndExtraColumns();
    void commandPrintsTheFiguresAndRefusesASecondRun();
    void commandWritesARawKeyWhereAPasswordWasNamed();
};

// The two fixtures must give the same results, so one body checks both; only the file name in the
// audit entry differs.
void MigrationTest::bringsEveryRowAcross_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("with database password") << QStringLiteral("legacy-small.mdb");
    QTest::newRow("without password") << QStringLiteral("legacy-small-nopass.mdb");
}

void MigrationTest::bringsEveryRowAcross() {
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    const Outcome out = migrate(fixturePath(fixture), path);
    QVERIFY2(out.figures, qPrintable(out.error));
    // Rows 6 and 20 have no 拼音: they get their name's, or no search finds them.
    QCOMPARE(out.notes.size(), 1);
    QVERIFY2(out.notes[0].contains(QStringLiteral("2 行的拼音")), qPrintable(out.notes[0]));
    // The counts are matched by position with the tables in the figures: cfb with its 25 rows
    // comes first and manager with its 2 comes last. A change in the order of the tables must be
    // made here too.
    const QList<qint64> counts{25, 30, 5, 20, 1, 2};
    QCOMPARE(out.figures->tables.size(), counts.size());
    for (int i = 0; i < counts.size(); ++i) {
        QCOMPARE(out.figures->tables[i].oldRows, counts[i]);
        QCOMPARE(out.figures->tables[i].newRows, counts[i]);
    }
    // 38 + 12.5 + 23.6215 - 3 + the ordinary fees: exact to the 1/10000 yuan.
    QCOMPARE(out.figures->oldFeeSum, out.figures->newFeeSum);
    // Equal sums alone could both be wrong, so the value is fixed as well. It counts 1/10000 yuan:
    // 8155215 is 815.5215 yuan, of which the four odd fees named above make 71.1215.
    QCOMPARE(out.figures->newFeeSum, qint64(8155215));

    FileDatabase db(path, kTestKey);
    qm::test::verifyLogged(
        db, audit_action::Migrate, QString(),
        {QStringLiteral("从旧版数据库 %1 迁移：cfb 25 行").arg(fixture), QStringLiteral("manager 2 行")});
    // These are the two rows the note counted; their initials must be what PyHeadOf makes of the
    // stored name.
    for (const qint64 key : {6, 20})
        QCOMPARE(readPrescription(db, key)->initials, PyHeadOf(readPrescription(db, key)->name));
    // Keys kept, gaps too.
    QVERIFY(!readPrescription(db, 8));
    // With 8 and 17 absent and 27 the highest, the keys from 1 to 27 make exactly the 25 rows
    // counted above. Renumbering would close the gaps and break references to the old numbers.
    QVERIFY(!readPrescription(db, 17));
    QVERIFY(readPrescription(db, 27));

    struct Fee {
        qint64 key;
        std::optional<Money> fee;
    };
    // The fees count 1/10000 yuan, so 236215 is 23.6215. The list holds a plain fee, one with four
    // decimals, a zero, a negative one and none at all; zero and no fee must stay different.
    for (const Fee &f : {Fee{1, 380000}, Fee{2, 125000}, Fee{10, 0}, Fee{12, 236215}, Fee{16, -30000},
                         Fee{23, std::nullopt}})
        QCOMPARE(readPrescription(db, f.key)->fee, f.fee);

    // Null stays null (拼音 aside, above), empty stays empty.
    QVERIFY(readPrescription(db, 20)->address.isNull());
    QVERIFY(readPrescription(db, 2)->tel.isNull());
    const PrescriptionRow r10 = *readPrescription(db, 10);
    // A null QString is also empty, so isEmpty alone could not tell the two apart; both checks
    // together say that the text is there and has no characters.
    QVERIFY(!r10.tel.isNull());
    QVERIFY(r10.tel.isEmpty());
    QVERIFY(r10.prescription.isNull());

    // Texts as they stand.
    QCOMPARE(readPrescription(db, 13)->advice, QStringLiteral("患者说'药太贵了',先开一周"));
    // Row 16 is the refund whose fee of -3 yuan was checked above.
    QCOMPARE(readPrescription(db, 16)->advice, QStringLiteral("退药，已退款"));
    const PrescriptionRow r14 = *readPrescription(db, 14);
    // This name has 10 characters, which the over-long text case among the damaged files relies
    // on.
    QCOMPARE(r14.name, QStringLiteral("阿卜杜热合曼·买买提"));
    QCOMPARE(r14.time, QStringLiteral("23:58:40"));
    QCOMPARE(readPrescription(db, 9)->age, QStringLiteral("6月"));
    QVERIFY(readPrescription(db, 20)->symptoms.contains(QLatin1Char('"')));
    const QString body = readPrescription(db, 19)->prescription;
    QVERIFY(body.endsWith(QStringLiteral("\r\n")));
    // The pattern finds a line feed that follows anything but a carriage return, so a line end
    // that lost its CR on the way would show.
    QVERIFY(!body.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    const PrescriptionRow r1 = *readPrescription(db, 1);
    QCOMPARE(r1.name, QStringLiteral("张三"));
    QCOMPARE(r1.initials, QStringLiteral("zs"));
    // Only the form of the date is checked, four, two and two digits, not its value.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$")).match(r1.date).hasMatch());

    QVERIFY(readDrug(db, 18)->code.isNull());
    QVERIFY(readDrug(db, 25)->usage.isNull());
    // Drugs 25 and 28 are a pair: the usage of one is null and that of the other is empty, and
    // neither may turn into the other.
    QVERIFY(!readDrug(db, 28)->usage.isNull());
    QVERIFY(readDrug(db, 28)->usage.isEmpty());

    const Options options = readOptions(db);
    QCOMPARE(options.clinicName, QStringLiteral("仁和诊所"));
    QCOMPARE(options.title, QStringLiteral("仁和诊所处方笺"));
    QCOMPARE(options.machineNo, QStringLiteral("01"));

    // New rows continue after the highest key the old file had.
    PrescriptionRow fresh;
    fresh.name = QStringLiteral("新病人");
    // The highest old key is 27, so the first new row gets 28. Counting rows instead would give
    // 26, and filling gaps would give 8.
    QCOMPARE(insertPrescription(db, fresh), qint64(28));
}

void MigrationTest::usersLogInWithTheirOldPasswords() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    QVERIFY(migrate(fixturePath(QStringLiteral("legacy-small.mdb")), path).figures);
    FileDatabase db(path, kTestKey);
    const QList<UserRow> users = readUsers(db);
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[0].number, QStringLiteral("001"));
    QCOMPARE(users[0].name, QStringLiteral("admin"));
    QCOMPARE(users[1].name, QStringLiteral("李医生"));
    // Matched with the users by position, so readUsers must give 001 first.
    const QStringList passwords{QStringLiteral("123"), QStringLiteral("abc")};
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(isHashedPassword(users[i].password), "a password was kept in clear");
        QVERIFY(verifyPassword(users[i].password, passwords[i]));
        // Each user is also tried with the other's password: 1 - i gives 1 for user 0 and 0 for
        // user 1. A check that accepted anything would fail here.
        QVERIFY(!verifyPassword(users[i].password, passwords[1 - i]));
    }
    QVERIFY(users[0].permissions.all());
    QCOMPARE(users[0].tel, QStringLiteral("13800000001"));
    QCOMPARE(users[0].remark, QStringLiteral("系统管理员"));
    // The second user holds the permissions 0 to 11 and none from 12 on, so a shift by one place
    // in reading them would show.
    for (int p = 0; p < kPermissionCount; ++p)
        QCOMPARE(users[1].permissions.test(std::size_t(p)), p < 12);
    QVERIFY(users[1].tel.isNull());
    QVERIFY(users[1].remark.isNull());
}

void MigrationTest::leavesTheOldFileAndAnExistingDatabaseAlone() {
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.mdb"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("legacy-small.mdb")), old));
    // The copy is made writable, so that unchanged bytes afterwards are due to the migration and
    // not to a read-only file.
    QFile(old).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray before = fileBytes(old);
    // Bytes and time are taken before the first run and compared after the second, so they cover
    // the refused run and the successful one.
    const QDateTime modified = QFileInfo(old).lastModified();

    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    // The content is no database at all, so the refusal has to come from the file being there and
    // not from what is in it.
    writeBytes(path, "the clinic's current database");
    const Outcome refused = migrate(old, path);
    QVERIFY(!refused.figures);
    QVERIFY2(refused.error.contains(QStringLiteral("already exists")), qPrintable(refused.error));
    QCOMPARE(fileBytes(path), QByteArray("the clinic's current database"));

    // The file in the way must go first, or the second run would be refused like the first.
    QFile::remove(path);
    QVERIFY(migrate(old, path).figures);
    QCOMPARE(fileBytes(old), before);
    QCOMPARE(QFileInfo(old).lastModified(), modified);
    // Only the two files: no temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void MigrationTest::badInputFailsWithNothingLeft_data() {
    using Patch = std::function<void(QByteArray &)>;
    // Each row carries a function that damages the bytes of a good file, along with pieces of the
    // message it must lead to. A check that fails inside such a function leaves only that
    // function, but the test still counts as failed.
    QTest::addColumn<Patch>("patch");
    QTest::addColumn<QStringList>("expected"); // parts of the message

    QTest::newRow("not a database") << Patch([](QByteArray &b) { b = "姓名,性别\r\n张三,男\r\n"; })
                                    << QStringList{QStringLiteral("not an Access")};
    QTest::newRow("empty file") << Patch([](QByteArray &b) { b.clear(); })
                                << QStringList{QStringLiteral("not an Access")};
    // The byte at 0x14 tells the version of the file: 0 here stands for Jet 3, and 2 in the next
    // row for a newer Access.
    QTest::newRow("Jet 3") << Patch([](QByteArray &b) { b[0x14] = 0; })
                           << QStringList{QStringLiteral("Jet 3")};
    QTest::newRow("Access 2007") << Patch([](QByteArray &b) { b[0x14] = 2; })
                                 << QStringList{QStringLiteral("newer Access")};
    // 100000 bytes are 24 pages of 4096 and 1696 bytes over, so the size alone shows the cut.
    QTest::newRow("truncated mid-page")
        << Patch([](QByteArray &b) { b.truncate(100000); }) << QStringList{QStringLiteral("truncated")};
    // Whole pages lost at the end: a table's definition, or the rows of some pages.
    QTest::newRow("truncated: a table lost") << Patch([](QByteArray &b) { b.truncate(30 * test::kJetPage); })
                                             << QStringList{QStringLiteral("table yfb is damaged")};
    // With 40 whole pages the size looks right and the definitions can be read, so the loss shows
    // only when old and new contents are compared.
    QTest::newRow("truncated: rows lost")
        << Patch([](QByteArray &b) { b.truncate(40 * test::kJetPage); })
        << QStringList{QStringLiteral("does not hold what the old one holds")};
    // The names of tables are stored as rows, hence data pages, type 1. The new name has the same
    // length, so nothing else in the page moves, and the count must be 1 to be sure that only this
    // name changed.
    QTest::newRow("missing table") << Patch([](QByteArray &b) {
        QCOMPARE(test::replaceJetName(b, QStringLiteral("cfb"), QStringLiteral("cfx"), 1), 1);
    }) << QStringList{QStringLiteral("no table cfb")};
    // A name longer than its column allows can only come from damage.
    QTest::newRow("over-long text") << Patch([](QByteArray &b) {
        const int entry = test::jetColumnEntry(b, QStringLiteral("姓名"));
        // An absent column gives -1, and the writes below would then change bytes near the start
        // of the file.
        QVERIFY(entry > 0);
        // The last two bytes of the 25-byte descriptor are the column's length in bytes, low byte
        // first. 8 bytes hold 4 UTF-16 characters, so the 10 characters of row 14 are too many.
        b[entry + 23] = 8; // 4 characters
        b[entry + 24] = 0;
    })
                                    << QStringList{QStringLiteral("table cfb"), QStringLiteral("序号 14"),
                                                   QStringLiteral("姓名"), QStringLiteral("10 characters")};
    QTest::newRow("fee not a currency") << Patch([](QByteArray &b) {
        const int entry = test::jetColumnEntry(b, QStringLiteral("收费"));
        QVERIFY(entry > 0);
        // The first byte of the descriptor is the column's type. As the width stays the same, the
        // rows can still be taken apart, and only the type gives the change away, at the first
        // row.
        b[entry] = 0x08; // date/time, same width
    }) << QStringList{QStringLiteral("table cfb, row 1"), QStringLiteral("收费"), QStringLiteral("currency")};
}

void MigrationTest::badInputFailsWithNothingLeft() {
    QFETCH(std::function<void(QByteArray &)>, patch);
    QFETCH(QStringList, expected);
    QByteArray bytes = fileBytes(fixturePath(QStringLiteral("legacy-small.mdb")));
    patch(bytes);
    // Old and new files get separate folders, so that the new one can be required to be completely
    // empty after the failure.
    QTemporaryDir oldDir, newDir;
    const QString old = oldDir.filePath(QStringLiteral("old.mdb"));
    writeBytes(old, bytes);
    const Outcome out = migrate(old, newDir.filePath(QStringLiteral("data.mdb")));
    QVERIFY2(!out.figures, "a bad file was accepted");
    QVERIFY(!out.error.isEmpty());
    for (const QString &part : expected)
        QVERIFY2(out.error.contains(part), qPrintable(out.error));
    QCOMPARE(QDir(newDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void MigrationTest::reportsMissingAndExtraColumns() {
    QByteArray bytes = fileBytes(fixturePath(QStringLiteral("legacy-small.mdb")));
    // Column names are in definition pages, type 2. One renamed column gives both cases at once:
    // 单位 is missing and 单价 is unknown.
    QCOMPARE(test::replaceJetName(bytes, QStringLiteral("单位"), QStringLiteral("单价"), 2), 1);
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.mdb"));
    writeBytes(old, bytes);
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    const Outcome out = migrate(old, path);
    QVERIFY2(out.figures, qPrintable(out.error));
    QCOMPARE(out.notes.size(), 3); // the third: the rows without 拼音
    QVERIFY(out.notes[0].contains(QStringLiteral("lacks column 单位")));
    QVERIFY(out.notes[1].contains(QStringLiteral("extra column 单价")));
    FileDatabase db(path, kTestKey);
    // A column the old file lacks leaves its field null, while the other columns of the row still
    // come across.
    QVERIFY(readDrug(db, 1)->unit.isNull());
    QVERIFY(!readDrug(db, 1)->name.isEmpty());
}

void MigrationTest::commandPrintsTheFiguresAndRefusesASecondRun() {
    QTemporaryDir home;
    // Runs the admin program on the folder home and gives its exit code, or -1 if it did not start
    // or finish within two minutes; out and err then keep their earlier contents.
    auto run = [&home](const QString &old, QByteArray *out, QByteArray *err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable points the program at the temporary folder, away from any real clinic on
        // this machine.
        env.insert(QStringLiteral("QUENMORI_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QM_ADMIN_PATH), {QStringLiteral("migrate"), old});
        if (!p.waitForFinished(120000))
            return -1;
        *out = p.readAllStandardOutput();
        *err = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray out, err;
    QTemporaryDir other;
    const QString bad = other.filePath(QStringLiteral("old.mdb"));
    writeBytes(bad, QByteArray(8192, 'x'));
    QCOMPARE(run(bad, &out, &err), 1);
    QVERIFY2(err.contains("not an Access"), err.constData());
    // The failed run must leave no data.mdb, since the next run uses the same folder and would be
    // refused.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("data.mdb"))));

    QCOMPARE(run(fixturePath(QStringLiteral("legacy-small.mdb")), &out, &err), 0);
    // This is the sum of 8155215 from above, printed in yuan. The table goes to standard output
    // and the progress to standard error.
    QVERIFY2(out.contains("815.5215"), out.constData());
    QVERIFY(QRegularExpression(QStringLiteral("cfb\\s+25\\s+25")).match(QString::fromUtf8(out)).hasMatch());
    QVERIFY2(err.contains("cfb") && err.contains("25 / 25"), err.constData());
    const QByteArray created = fileBytes(home.filePath(QStringLiteral("data.mdb")));

    // The same command again must fail because the database now exists, and must leave the one
    // made before as it was, byte for byte.
    QCOMPARE(run(fixturePath(QStringLiteral("legacy-small.mdb")), &out, &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("已存在")), err.constData());
    QCOMPARE(fileBytes(home.filePath(QStringLiteral("data.mdb"))), created);
}

// A clinic whose quenmori.ini still names a password (the old default) gets
// a raw key for the migrated file, so the desk derives none at its start.
void MigrationTest::commandWritesARawKeyWhereAPasswordWasNamed() {
    QTemporaryDir home;
    const ProgramFolder folder(home.path());
    QString error;
    QVERIFY2(writeKeySetting(folder, kTestKey, std::nullopt, &error), qPrintable(error));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_ADMIN_PATH),
            {QStringLiteral("migrate"), fixturePath(QStringLiteral("legacy-small.mdb"))});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);

    // Read from the file after the program has ended, so this is the key the program wrote and not
    // the one set above.
    const std::optional<QString> key = IniFile::of(folder).keySetting().key;
    QVERIFY(key && isRawKey(*key));
    QVERIFY(test::opensWith(folder.databasePath(), *key));
    // The old password must fail as well, or the file could have been made with it and the new key
    // merely noted.
    QVERIFY(!test::opensWith(folder.databasePath(), kTestKey));
}

// Nothing here shows a window, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(MigrationTest)
#include "test_migration.moc"
