/*
 * Follows the shipped caution rules through the database: present in a new one, added to a schema
 * 1 file by the upgrade step, and left as the clinic changed them when missing defaults are filled
 * in later. Rules are read back through the store's own functions and matched by defaultCode,
 * which ties a row to the shipped rule it came from.
 */
#include "app/data_module.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "store/caution_rules.h"
#include "store/schema_upgrades.h"
#include "support/test_database.h"
#include "support/test_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace qm::test;

namespace {

// Points into the list passed in, so that list must outlive the result. An unknown code gives
// null, which the last test uses to show that a rule is gone.
const CautionRuleRow *findRule(const QList<CautionRuleRow> &rules, const QString &code) {
    for (const CautionRuleRow &rule : rules)
        if (rule.defaultCode == code)
            return &rule;
    return nullptr;
}

} // namespace

class CautionRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void aNewDatabaseHoldsTheShippedRules();
    void theUpgradeStepBringsThemToAnOlderFile();
    void aClinicsEditsAndDeletionsSurviveAnUpgrade();
};

void CautionRulesTest::aNewDatabaseHoldsTheShippedRules() {
    TestDatabase t;
    const QList<CautionRuleRow> rules = readCautionRules(t.db());
    QCOMPARE(rules.size(), defaultCautionRules().size());
    for (const CautionRuleRow &rule : rules) {
        QVERIFY2(!rule.source.isEmpty(), qPrintable(rule.defaultCode));
        QVERIFY(cautionKinds().contains(rule.kind));
    }
}

void CautionRulesTest::theUpgradeStepBringsThemToAnOlderFile() {
    if (testsRunOnServer())
        QSKIP("the kept files are files");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("schema-v1.mdb")), path));
    // QFile::copy carries the fixture's permissions over, and a read-only fixture would give a
    // copy that the upgrade cannot write to.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    FileDatabase db(path, kTestKey);
    QCOMPARE(schemaVersion(db), 1);
    // One step is listed, the one leading to version 2, and the target is 2, so nothing but the
    // caution tables is exercised.
    upgradeSchema(db, {{2, addCautionTables}}, 2);
    QCOMPARE(readCautionRules(db).size(), defaultCautionRules().size());
    QCOMPARE(overriddenPrescriptionKeys(db), QList<qint64>());
}

void CautionRulesTest::aClinicsEditsAndDeletionsSurviveAnUpgrade() {
    TestDatabase t;
    Database &db = t.db();
    const QList<CautionRuleRow> shipped = readCautionRules(db);
    CautionRuleRow edited = *findRule(shipped, QStringLiteral("十八反-03"));
    edited.namesB += QStringLiteral("、淡海藻");
    QVERIFY(updateCautionRule(db, edited));
    const qint64 deletedKey = findRule(shipped, QStringLiteral("十九畏-08"))->key;
    QVERIFY(deleteCautionRule(db, deletedKey));
    CautionRuleRow own;
    own.kind = caution_kind::Custom;
    own.drugA = QStringLiteral("关木通");
    const qint64 ownKey = insertCautionRule(db, own);
    QVERIFY(deleteCautionRule(db, ownKey));

    // What a later upgrade with more shipped rules runs.
    QCOMPARE(addMissingDefaultCautionRules(db), 0);

    const QList<CautionRuleRow> after = readCautionRules(db);
    QCOMPARE(after.size(), shipped.size() - 1);
    QVERIFY(!findRule(after, QStringLiteral("十九畏-08")));
    QCOMPARE(findRule(after, QStringLiteral("十八反-03"))->namesB, edited.namesB);
    // A clinic's own rule goes outright; a shipped one stays as a mark.
    QCOMPARE(readAllCautionRules(db).size(), shipped.size());
}

QTEST_MAIN(CautionRulesTest)
#include "test_caution_rules.moc"
