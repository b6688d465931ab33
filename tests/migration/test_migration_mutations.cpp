// Hundreds of randomly damaged copies of an old database: each one either
// migrates with matching figures or fails with a message and leaves nothing
// behind. Run under AddressSanitizer, this is where a read past a page shows.
#include "jet_patch.h"
#include "support/test_database.h"

#include "migration/jet_file.h"
#include "migration/legacy_migration.h"
#include "platform/db/database.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

// A raw key spares the engine's key derivation, which would otherwise take
// most of the time of each copy.
const QString kRawKey = QStringLiteral("x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'");

class MigrationMutationTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        if (!qm::jetFilesCanBeRead())
            QSKIP("this build has no reader of the old program's databases (built without mdbtools' source)");
    }
    void damagedCopiesNeverCrashOrLeaveAFile_data();
    void damagedCopiesNeverCrashOrLeaveAFile();
};

// Batches of copies, each with its own seed, so a slow sanitizer build stays
// within the time each test function is given.
void MigrationMutationTest::damagedCopiesNeverCrashOrLeaveAFile_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("copies %u", seed) << seed;
}

void MigrationMutationTest::damagedCopiesNeverCrashOrLeaveAFile() {
    QFETCH(quint32, seed);
    constexpr int kCopies = 25;
    QFile source(test::fixturePath(QStringLiteral("legacy-small.mdb")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    // Each copy makes a new encrypted file; in memory when the system offers a
    // place for it, as writing it to disk hundreds of times only costs time.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    QTemporaryDir dir(shm ? QStringLiteral("/dev/shm/qm-migration-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/qm-XXXXXX"));
    const QString old = dir.filePath(QStringLiteral("old.mdb"));
    const QString target = dir.filePath(QStringLiteral("new/data.mdb"));
    // A fixed seed, so a failing copy can be made again.
    QRandomGenerator random(seed);
    // Damage lands where the file holds something: table definitions, rows and
    // the catalog. Pages of other kinds (empty, maps) are left as they are.
    QList<qsizetype> used;
    for (qsizetype page = test::kJetPage; page < original.size(); page += test::kJetPage) {
        if (original.at(page) == 1 || original.at(page) == 2)
            used << page;
    }
    int accepted = 0;
    for (int copy = 0; copy < kCopies; ++copy) {
        QByteArray bytes = original;
        const int changes = 1 + int(random.bounded(16));
        for (int i = 0; i < changes; ++i) {
            const qsizetype at =
                used[random.bounded(qsizetype(used.size()))] + random.bounded(test::kJetPage);
            bytes[at] = char(random.bounded(256));
        }
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        try {
            const MigrationFigures figures = migrateLegacyDatabase(old, target, kRawKey);
            QVERIFY(figures.matches());
            QVERIFY(QFile::remove(target));
            ++accepted;
        } catch (const MigrationError &e) {
            error = e.message();
        } catch (const DbError &e) {
            error = e.message();
        }
        const QStringList left = QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(),
                 qPrintable(QStringLiteral("copy %1 left %2").arg(copy).arg(left.join(u' '))));
        if (!error.isEmpty())
            QVERIFY2(error.size() > 10, qPrintable(QStringLiteral("copy %1: %2").arg(copy).arg(error)));
    }
    qInfo("%d of %d damaged copies still migrated whole", accepted, kCopies);
}

QTEST_GUILESS_MAIN(MigrationMutationTest)
#include "test_migration_mutations.moc"
