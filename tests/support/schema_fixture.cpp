/*
 * Makes the sample database kept for each schema version and checks that its rows still read back.
 * makeSchemaFixture() and checkSchemaFixtureRows() both take their values from
 * fixturePrescription(), so the kept files and that row must stay in step: a changed name, text or
 * fee no longer matches files made before.
 */
#include "support/schema_fixture.h"

#include "app/installer.h"
#include "app/passwords.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "store/caution_rules.h"
#include "store/options.h"
#include "store/prescriptions.h"
#include "store/schema_upgrades.h"
#include "store/user_rows.h"
#include "support/test_database.h"

#include <QTest>

namespace qm::test {

namespace {

PrescriptionRow fixturePrescription() {
    PrescriptionRow row;
    row.name = QStringLiteral("Ünal 张三");
    row.initials = QStringLiteral("Ünalzs");
    row.sex = QStringLiteral("男");
    row.age = QStringLiteral("36");
    row.tel = QStringLiteral("13800000000");
    row.date = QStringLiteral("2024-03-14");
    row.time = QStringLiteral("09:30:05");
    row.diagnosis = QStringLiteral("风热感冒");
    // The CRLF, the Chinese text and the Ü in the name must come back exactly as given.
    row.prescription = QStringLiteral("金银花15g 连翘15g\r\n水煎服，日一剂");
    row.doctor = QStringLiteral("李医生");
    row.machineNo = QStringLiteral("01");
    row.fee = *parseMoney(QStringLiteral("12.3456"));
    return row;
}

} // namespace

QString schemaFixtureName(int version) {
    return QStringLiteral("schema-v%1.mdb").arg(version);
}

void addRowPerSchemaVersion() {
    QTest::addColumn<int>("version");
    // Both ends count: raising kSchemaVersion adds a row here and so calls for one more kept file.
    for (int v = kFirstSchemaVersion; v <= kSchemaVersion; ++v)
        QTest::addRow("version %d", v) << v;
}

void makeSchemaFixture(const QString &path) {
    InstallOptions options;
    options.adminPassword = kAdminPassword;
    options.demo = true;
    initDatabase(path, kTestKey, options);
    FileDatabase db(path, kTestKey);
    insertPrescription(db, fixturePrescription());
    PrescriptionRow second = fixturePrescription();
    second.name = QStringLiteral("李四");
    // No fee at all: it must read back as absent, not as zero.
    second.fee.reset();
    insertPrescription(db, second);
}

// A failed QVERIFY or QCOMPARE returns from this function only; the calling test goes on after it.
void checkSchemaFixtureRows(Database &db) {
    // Keys 1 and 2 rest on makeSchemaFixture() inserting its two prescriptions in this order.
    const std::optional<PrescriptionRow> first = readPrescription(db, 1);
    QVERIFY(first);
    const PrescriptionRow expected = fixturePrescription();
    QCOMPARE(first->name, expected.name);
    QCOMPARE(first->prescription, expected.prescription);
    QCOMPARE(first->fee, expected.fee);
    const std::optional<PrescriptionRow> second = readPrescription(db, 2);
    QVERIFY(second);
    QVERIFY(!second->fee);
    QCOMPARE(readOptions(db).clinicName, QStringLiteral("我的诊所"));
    const std::optional<UserRow> admin = findUserByNumber(db, QStringLiteral("001"));
    QVERIFY(admin);
    QVERIFY(verifyPassword(admin->password, kAdminPassword));
    // Every file reaches the current version with the shipped caution rules.
    QCOMPARE(readCautionRules(db).size(), defaultCautionRules().size());
}

} // namespace qm::test
