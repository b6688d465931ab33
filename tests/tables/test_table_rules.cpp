// The reference tables' rules without windows: what each editor's list and
// search find, how a save checks, trims and stores in add or edit mode, the
// text a drug click adds to a formula, and batch pinyin.
#include "platform/db/database.h"
#include "store/audited_rows.h"
#include "store/reference_rows.h"
#include "store/table_layout.h"
#include "support/audit_check.h"
#include "support/fixtures.h"
#include "support/test_database.h"
#include "tables/drug_rules.h"
#include "tables/editor_lists.h"
#include "tables/formula_rules.h"
#include "tables/term_kinds.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Literals in this test are UTF-8 bytes, so they are decoded explicitly, whatever the locale. A
// null pointer gives a null QString, while "" gives an empty one that is not null.
QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// The names of the listed rows, read back by key.
QStringList drugNames(Database &db, const std::vector<qint64> &ids) {
    // Names come out in the order of the ids, so comparing with a QStringList checks the order of
    // the list as well as its content. Each id must still have its row, because the result of the
    // read is dereferenced directly.
    QStringList names;
    for (qint64 id : ids)
        names << readDrug(db, id)->name;
    return names;
}

// Counterpart of drugNames for phrases, with the same demand that each id still exists.
QStringList termNames(Database &db, const std::vector<qint64> &ids) {
    QStringList names;
    for (qint64 id : ids)
        names << readTerm(db, id)->name;
    return names;
}

// Makes every update of the table fail, as a broken file or a locked row would.
void failUpdates(Database &db, const char *table) {
    // RAISE(ABORT) is SQLite's trigger language, which is why a test using this skips itself on a
    // server. The table name is pasted in because an identifier cannot be a bound parameter.
    // Inserts and deletes still work, so rows can be prepared before or after the call, and an
    // update that matches no row does not fire the trigger.
    db.exec(u("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                .arg(u(table)));
}

} // namespace

// Runs as a QtTest object: each private slot is one test, and a slot ending in _data only supplies
// rows to the test of the same name. Tests that touch the database build their own TestDatabase,
// so no rows pass from one slot to the next and their order does not matter. The usual path is to
// put rows in through the fixtures, call a rule such as saveDrug with an EditMode, then read the
// row back by key and check both the SaveResult and the mode.
class TableRulesTest : public QObject {
    Q_OBJECT

  private slots:
    void drugSearch_data();
    void drugSearch();
    void formulaSearchLooksAtInitialsAndDiagnosis();
    void termListsKeepToTheirKind();
    void termSearch_data();
    void termSearch();
    void listsSeeRowsStoredSinceTheLastListing();

    void drugSaveNeedsOnlyANameAsTyped();
    void drugSaveTrimsBlanksButKeepsFullWidthSpaces();
    void oddTextsAreStoredAsTyped();
    void editWritesTheLoadedRowOnly();
    void editOfAVanishedRowWritesNothing();
    void databaseErrorKeepsTheModeAndTheRow();
    void deleteQuestionsNameTheRow();
    void deleteAllTakesEveryDrug();

    void everyEditIsLogged_data();
    void everyEditIsLogged();
    void formulaSaveChecksInOrder_data();
    void formulaSaveChecksInOrder();
    void formulaTextIsStoredTrimmedWithCrLf();
    void drugClickText_data();
    void drugClickText();
    void herbsRunOnAlongOneLine();
    void picksAreJoinedByDots();

    void termSaveChecksPhraseThenPinyin();
    void termSaveStoresTheKindAndEditKeepsIt();
    void everyKindHasItsOwnCodeAndWording();

    void batchPinyinRenewsEveryDrug();
    void batchPinyinFailureKeepsEveryOldValue();
};

// The expected names refer to the five drugs that drugSearch stores, listed in the order they were
// added.
void TableRulesTest::drugSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("strength inside") << u("0.25") << QStringList{u("阿莫西林片")};
    QTest::newRow("initials inside") << u("mx") << QStringList{u("阿莫西林片")};
    // Initials and strength are searched as one run of text with nothing between them: "amxlp" and
    // "0.25x24" give "amxlp0.25x24", which contains "xlp0.".
    QTest::newRow("across initials and strength") << u("xlp0.") << QStringList{u("阿莫西林片")};
    QTest::newRow("capitals match") << u("AMX") << QStringList{u("阿莫西林片")};
    QTest::newRow("name is not searched") << u("阿莫") << QStringList{};
    // As a wildcard, "5%" would also hit "amxlp0.25x24", which has a 5 in it. Finding the one drug
    // whose strength is "5%" shows that the sign is taken literally.
    QTest::newRow("percent is a character") << u("5%") << QStringList{u("碘酊")};
    QTest::newRow("underscore is a character") << u("a_b") << QStringList{u("甲硝唑")};
    // An empty search is not the same as the full list: the two drugs with a null in initials or
    // strength are left out, so three of the five remain.
    QTest::newRow("empty finds rows without nulls")
        << QString() << QStringList{u("阿莫西林片"), u("碘酊"), u("甲硝唑")};
}

void TableRulesTest::drugSearch() {
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TestDatabase t;
    addDrug(t.db(), "阿莫西林片", "amxlp", "0.25x24");
    addDrug(t.db(), "碘酊", "dd", "5%");
    addDrug(t.db(), "甲硝唑", "jxz", "a_b");
    // Its strength would match the search for "0.25", yet that row expects only the first drug,
    // since null initials keep a drug out of the search altogether.
    addDrug(t.db(), "无拼音", nullptr, "0.25");
    addDrug(t.db(), "无规格", "wgg", nullptr);
    EditorList list(drugEditorListSql(), MatchFrom::Anywhere);
    QCOMPARE(drugNames(t.db(), list.search(t.db(), typed)), found);
    // The full list, unlike the search, includes the two rows with nulls.
    QCOMPARE(list.all(t.db()).size(), std::size_t(5));
}

// Formulas are searched by initials followed directly by diagnosis. Each of the three rows differs
// in what it can be found by, and the last has no diagnosis at all.
void TableRulesTest::formulaSearchLooksAtInitialsAndDiagnosis() {
    TestDatabase t;
    insertFormula(t.db(), {0, u("银翘散"), u("yqs"), u("风热感冒"), u("金银花")});
    insertFormula(t.db(), {0, u("桂枝汤"), u("gzt"), u("风寒感冒"), u("桂枝")});
    insertFormula(t.db(), {0, u("无诊断"), u("wzd"), QString(), u("甘草")});
    EditorList list(formulaEditorListSql(), MatchFrom::Anywhere);
    // Turns a search into the names found, in list order, so the checks below can be written as
    // plain names.
    const auto names = [&](const char *typed) {
        QStringList n;
        for (qint64 id : list.search(t.db(), u(typed)))
            n << readFormula(t.db(), id)->name;
        return n;
    };
    QCOMPARE(names("风热"), QStringList{u("银翘散")});
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    QCOMPARE(names("感冒"), (QStringList{u("银翘散"), u("桂枝汤")}));
    // The match crosses the seam between the fields: "yqs" and "风热感冒" join to "yqs风热感冒".
    QCOMPARE(names("qs风"), QStringList{u("银翘散")});
    // These are the row's own initials, but its null diagnosis keeps it out of the search.
    QCOMPARE(names("wzd"), QStringList{});
    // The herb stands only in the formula's text, which is not searched.
    QCOMPARE(names("金银花"), QStringList{});
}

// Each kind gets one phrase, and all share the initials "g", so nothing but the kind code can tell
// them apart in a search.
void TableRulesTest::termListsKeepToTheirKind() {
    TestDatabase t;
    for (const TermKind &k : termKinds())
        addTerm(t.db(), qPrintable(k.caption), "g", k.code);
    for (const TermKind &k : termKinds()) {
        EditorList list(termEditorListSql(k.code), MatchFrom::Start);
        QCOMPARE(termNames(t.db(), list.all(t.db())), QStringList{k.caption});
        QCOMPARE(termNames(t.db(), list.search(t.db(), u("g"))), QStringList{k.caption});
    }
}

// Phrases match from the start of their initials, unlike drugs and formulas, which match anywhere.
void TableRulesTest::termSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("first letter") << u("g") << QStringList{u("感冒"), u("高血压")};
    QTest::newRow("capital") << u("GX") << QStringList{u("高血压")};
    // "m" is the second letter of "gm", so a search from anywhere would have found 感冒.
    QTest::newRow("middle letter finds nothing") << u("m") << QStringList{};
    QTest::newRow("empty lists all but the null") << QString() << QStringList{u("感冒"), u("高血压")};
}

void TableRulesTest::termSearch() {
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TestDatabase t;
    addTerm(t.db(), "感冒", "gm", term_kind::Diagnosis);
    addTerm(t.db(), "高血压", "gxy", term_kind::Diagnosis);
    addTerm(t.db(), "无拼音", nullptr, term_kind::Diagnosis);
    // Its initials also start with "g", so it would turn up in the first search if the list did
    // not keep to diagnoses.
    addTerm(t.db(), "广州", "gz", term_kind::Address);
    EditorList list(termEditorListSql(term_kind::Diagnosis), MatchFrom::Start);
    QCOMPARE(termNames(t.db(), list.search(t.db(), typed)), found);
    QCOMPARE(termNames(t.db(), list.all(t.db())), (QStringList{u("感冒"), u("高血压"), u("无拼音")}));
}

// One EditorList is kept through the whole test, because the point is what an already used list
// returns after the table has changed beneath it.
void TableRulesTest::listsSeeRowsStoredSinceTheLastListing() {
    TestDatabase t;
    EditorList list(termEditorListSql(term_kind::Symptom), MatchFrom::Start);
    addTerm(t.db(), "咳嗽", "ks", term_kind::Symptom);
    QCOMPARE(list.all(t.db()).size(), std::size_t(1));
    // A phrase of another kind must not slip in when only new rows are read.
    addTerm(t.db(), "开封", "kf", term_kind::Address);
    const qint64 added = addTerm(t.db(), "口干", "kg", term_kind::Symptom);
    QCOMPARE(termNames(t.db(), list.search(t.db(), u("k"))), (QStringList{u("咳嗽"), u("口干")}));
    // This changes a row the list has already seen, so its key is not new. The old initials "kg"
    // do not match "kk", so the search below succeeds only if the list notices changed rows as
    // well as added ones.
    updateTermPhrase(t.db(), added, u("口渴"), u("kk"));
    QCOMPARE(termNames(t.db(), list.search(t.db(), u("kk"))), QStringList{u("口渴")});
}

void TableRulesTest::drugSaveNeedsOnlyANameAsTyped() {
    TestDatabase t;
    EditMode mode;
    // The empty braces leave all fields null. The save answers with a notice and the field it
    // concerns, and writes nothing.
    const SaveResult missing = saveDrug(t.db(), mode, {});
    QCOMPARE(missing.kind, SaveResult::Missing);
    QCOMPARE(missing.notice, u("请输入药品名称 ！"));
    // SaveResult carries the field as a plain int because each editor has its own field enum, and
    // QCOMPARE wants the same type on both sides.
    QCOMPARE(missing.field, int(DrugNameField));
    QCOMPARE(countRows(t.db(), drugTable()), 0);

    // Blanks pass the test and are stored trimmed, as an empty name.
    const SaveResult blank = saveDrug(t.db(), mode, {u("   "), {}, {}, {}, {}, {}});
    QCOMPARE(blank.kind, SaveResult::Added);
    QCOMPARE(readDrug(t.db(), blank.key)->name, QString(u("")));
    // Adding leaves the mode as it was, so the next save adds another drug.
    QVERIFY(mode.isAdding());
}

void TableRulesTest::drugSaveTrimsBlanksButKeepsFullWidthSpaces() {
    TestDatabase t;
    EditMode mode;
    // The fields go by position: name, initials, code, unit, strength, usage. The checks below
    // read them back in that order, so a swapped pair would show.
    const SaveResult r =
        saveDrug(t.db(), mode,
                 {u(" 阿莫西林片　"), u(" amxlp\t"), u(" 001 "), u(" 盒 "), u(" 0.25x24 "), u("  0.5 Tid ")});
    const DrugRow row = *readDrug(t.db(), r.key);
    // The full-width space at the end survives. QString::trimmed would remove it, since it counts
    // as white space in Unicode, so the save must trim more narrowly than that.
    QCOMPARE(row.name, u("阿莫西林片　"));
    QCOMPARE(row.initials, u("amxlp"));
    QCOMPARE(row.code, u("001"));
    QCOMPARE(row.unit, u("盒"));
    QCOMPARE(row.strength, u("0.25x24"));
    // Only the ends are trimmed; the blank inside the usage stays.
    QCOMPARE(row.usage, u("0.5 Tid"));
}

void TableRulesTest::oddTextsAreStoredAsTyped() {
    TestDatabase t;
    EditMode mode;
    // Holds both kinds of quote, the LIKE wildcards, a backslash and a character beyond the 16-bit
    // range, which QString keeps as two units and UTF-8 as four bytes. Each would be damaged by
    // careless quoting or a narrower encoding.
    const QString odd = u("O'Neil \"x\" 50% a_b c\\d 𠀀");
    const SaveResult r = saveTerm(t.db(), mode, *termKindOf(term_kind::Advice), {odd, u("o'%_\\")});
    const TermRow row = *readTerm(t.db(), r.key);
    QCOMPARE(row.name, odd);
    QCOMPARE(row.initials, u("o'%_\\"));
    EditorList list(termEditorListSql(term_kind::Advice), MatchFrom::Start);
    // The typed text equals the whole of the stored initials, so quote, percent, underscore and
    // backslash must all match as themselves.
    QCOMPARE(list.search(t.db(), u("o'%_\\")).size(), std::size_t(1));
    QCOMPARE(list.search(t.db(), u("o'%a")).size(), std::size_t(0));
}

void TableRulesTest::editWritesTheLoadedRowOnly() {
    TestDatabase t;
    const qint64 a = addDrug(t.db(), "阿莫西林", "amxl", "0.25");
    const qint64 b = addDrug(t.db(), "布洛芬", "blf", "0.3");
    EditMode mode;
    // From here the mode carries the key, and saveDrug takes its target row from there, not from
    // the typed fields.
    mode.startEditing(a);
    const SaveResult r = saveDrug(t.db(), mode, {u("阿莫西林胶囊"), u("amxljn"), {}, u("盒"), u("0.5"), {}});
    QCOMPARE(r.kind, SaveResult::Changed);
    QCOMPARE(r.key, a);
    QCOMPARE(readDrug(t.db(), a)->name, u("阿莫西林胶囊"));
    QCOMPARE(readDrug(t.db(), b)->name, u("布洛芬"));
    // Still two rows: the edit replaced row a and did not add a third.
    QCOMPARE(countRows(t.db(), drugTable()), 2);
    // A successful edit ends edit mode, so a further save would add a drug and not overwrite row a
    // again.
    QVERIFY(mode.isAdding());
}

void TableRulesTest::editOfAVanishedRowWritesNothing() {
    TestDatabase t;
    const qint64 a = addDrug(t.db(), "阿莫西林", "amxl", "0.25");
    addDrug(t.db(), "布洛芬", "blf", "0.3");
    EditMode mode;
    mode.startEditing(a);
    // Deleted by another computer while the editor had it open.
    deleteRow(*t.db().another(), drugTable(), a);
    // The update finds no row to write to. The result is Gone, and the typed drug is not quietly
    // added in its place, so only the second drug remains.
    const SaveResult r = saveDrug(t.db(), mode, {u("阿莫西林胶囊"), {}, {}, {}, {}, {}});
    QCOMPARE(r.kind, SaveResult::Gone);
    QCOMPARE(countRows(t.db(), drugTable()), 1);
    QVERIFY(!readDrug(t.db(), a));
    // Back in add mode: the next save adds the typed drug as new.
    QVERIFY(mode.isAdding());

    // The same rule for phrases, this time with the row deleted through the same connection.
    EditMode termMode;
    const qint64 phrase = addTerm(t.db(), "感冒", "gm", term_kind::Diagnosis);
    termMode.startEditing(phrase);
    deleteRow(t.db(), termTable(), phrase);
    QCOMPARE(saveTerm(t.db(), termMode, termKinds()[0], {u("x"), u("x")}).kind, SaveResult::Gone);
    QCOMPARE(countRows(t.db(), termTable()), 0);
}

void TableRulesTest::databaseErrorKeepsTheModeAndTheRow() {
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    TestDatabase t;
    const qint64 a = addDrug(t.db(), "阿莫西林", "amxl", "0.25");
    failUpdates(t.db(), "ypb");
    EditMode mode;
    mode.startEditing(a);
    try {
        saveDrug(t.db(), mode, {u("改名"), {}, {}, {}, {}, {}});
        // Reached only when the save does not throw; QFAIL then ends the test.
        QFAIL("the save went through");
    } catch (const DbError &e) {
        // The text given to the trigger must come through in the exception.
        QVERIFY(e.message().contains(u("disk I/O error")));
    }
    // In contrast to a vanished row, which returns the editor to add mode, an error keeps the mode
    // and key, so saving again still aims at the same row.
    QVERIFY(mode.isEditing());
    QCOMPARE(mode.key(), a);
    QCOMPARE(readDrug(t.db(), a)->name, u("阿莫西林"));
}

void TableRulesTest::deleteQuestionsNameTheRow() {
    // The text is compared exactly, including the two carriage returns, the full-width space
    // between name and strength and the two blanks at the end.
    QCOMPARE(drugDeleteQuestion(u("阿莫西林片"), u("0.25x24")),
             u("确实要删除本条药品记录吗？\r\r药品名称：阿莫西林片　药品规格：0.25x24  "));
    QCOMPARE(formulaDeleteQuestion(u("银翘散")), u("确实要删除本条验方记录吗？\r\r验方名称：银翘散"));
}

void TableRulesTest::deleteAllTakesEveryDrug() {
    TestDatabase t;
    addDrug(t.db(), "阿莫西林", "amxl", "0.25");
    addDrug(t.db(), "布洛芬", "blf", "0.3");
    addTerm(t.db(), "感冒", "gm", term_kind::Diagnosis);
    deleteAllDrugs(t.db());
    QCOMPARE(countRows(t.db(), drugTable()), 0);
    // The phrase stays, so clearing drugs reaches no further than their own table.
    QCOMPARE(countRows(t.db(), termTable()), 1);
}

void TableRulesTest::everyEditIsLogged_data() {
    QTest::addColumn<int>("edit");
    const char *names[] = {"drug added",        "drug changed",   "drug deleted",
                           "all drugs cleared", "formula added",  "formula changed",
                           "phrase added",      "phrase changed", "phrase deleted"};
    // The row carries only its index, which picks both the case in the switch and the entry in the
    // expected array. The names, the cases and the entries must therefore stay in the same order.
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TableRulesTest::everyEditIsLogged() {
    QFETCH(int, edit);
    TestDatabase t;
    Database &db = t.db();
    // Each case starts from this one drug and one phrase. That is why clearing all drugs is
    // expected to log a count of 1.
    const qint64 drug = addDrug(db, "阿莫西林", "amxl", "0.25");
    const qint64 phrase = addTerm(db, "感冒", "gm", term_kind::Diagnosis);
    // A save may change the mode it is given, so adding and each kind of editing get a mode of
    // their own.
    EditMode adding, editingDrug, editingPhrase;
    editingDrug.startEditing(drug);
    editingPhrase.startEditing(phrase);
    const TermKind &diagnosis = *termKindOf(term_kind::Diagnosis);
    struct Expected {
        QString action;
        const TableLayout &table;
        QStringList parts;
    };
    // Changes are logged as old value, arrow, new value, while additions and deletions give the
    // plain values. Entry 5, for example, expects the diagnosis to go from 感冒 to 风热感冒.
    const Expected expected[] = {
        {audit_action::Added, drugTable(), {u("药品："), u("名称：布洛芬"), u("规格：0.3")}},
        {audit_action::Changed, drugTable(), {u("名称：阿莫西林 → 阿莫西林胶囊"), u("规格：0.25 → 0.5")}},
        {audit_action::Deleted, drugTable(), {u("名称：阿莫西林"), u("规格：0.25")}},
        {audit_action::Cleared, drugTable(), {u("药品：清空 1 条")}},
        {audit_action::Added, formulaTable(), {u("名称：银翘散"), u("诊断：感冒")}},
        {audit_action::Changed, formulaTable(), {u("诊断：感冒 → 风热感冒")}},
        {audit_action::Added, termTable(), {u("常用语："), u("名称：咳嗽")}},
        {audit_action::Changed, termTable(), {u("名称：感冒 → 风寒感冒")}},
        {audit_action::Deleted, termTable(), {u("名称：感冒"), u("标识：10")}},
    };
    const FormulaFields formula{u("银翘散"), u("yqs"), u("感冒"), u("金银花 10g")};
    switch (edit) {
    case 0:
        saveDrug(db, adding, {u("布洛芬"), u("blf"), {}, {}, u("0.3"), {}});
        break;
    case 1:
        saveDrug(db, editingDrug, {u("阿莫西林胶囊"), u("amxl"), {}, {}, u("0.5"), {}});
        break;
    case 2:
        QVERIFY(deleteLogged(db, drugTable(), drug));
        break;
    case 3:
        deleteAllDrugs(db);
        break;
    case 4:
        saveFormula(db, adding, formula);
        break;
    // The braces give the local mode its own scope; without them the later case labels would jump
    // past its initialisation, which C++ forbids. No formula exists yet, so this case first adds
    // one and edits it by the returned key, leaving an entry for the addition in the log besides
    // the one for the change.
    case 5: {
        EditMode editing;
        editing.startEditing(saveFormula(db, adding, formula).key);
        saveFormula(db, editing, {u("银翘散"), u("yqs"), u("风热感冒"), u("金银花 10g")});
        break;
    }
    case 6:
        saveTerm(db, adding, diagnosis, {u("咳嗽"), u("ks")});
        break;
    case 7:
        saveTerm(db, editingPhrase, diagnosis, {u("风寒感冒"), u("fhgm")});
        break;
    case 8:
        QVERIFY(deleteLogged(db, termTable(), phrase));
        break;
    }
    const Expected &e = expected[edit];
    verifyLogged(db, e.action, e.table.name, e.parts);
}

// Each row fills the fields before the one it expects to be reported and leaves that one and all
// after it empty. The second row thus lacks initials, diagnosis and text, but only the initials
// are asked for, since the check stops at the first gap.
void TableRulesTest::formulaSaveChecksInOrder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QString>("diagnosis");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("notice");
    QTest::newRow("all empty") << QString() << QString() << QString() << QString() << int(FormulaNameField)
                               << u("请输入验方名称 ！");
    QTest::newRow("no initials") << u("银翘散") << QString() << QString() << QString()
                                 << int(FormulaInitialsField) << u("请输入验方拼音 ！");
    QTest::newRow("no diagnosis") << u("银翘散") << u("yqs") << QString() << u("金银花")
                                  << int(FormulaDiagnosisField) << u("请输入初步诊断 ！");
    QTest::newRow("no text") << u("银翘散") << u("yqs") << u("感冒") << QString() << int(FormulaTextField)
                             << u("请输入验方内容 ！");
}

void TableRulesTest::formulaSaveChecksInOrder() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QFETCH(QString, diagnosis);
    QFETCH(QString, text);
    QFETCH(int, field);
    QFETCH(QString, notice);
    TestDatabase t;
    EditMode mode;
    const SaveResult r = saveFormula(t.db(), mode, {name, initials, diagnosis, text});
    QCOMPARE(r.kind, SaveResult::Missing);
    QCOMPARE(r.field, field);
    QCOMPARE(r.notice, notice);
    QCOMPARE(countRows(t.db(), formulaTable()), 0);
}

void TableRulesTest::formulaTextIsStoredTrimmedWithCrLf() {
    TestDatabase t;
    EditMode mode;
    const SaveResult r =
        saveFormula(t.db(), mode, {u(" 银翘散 "), u("yqs "), u(" 感冒"), u("\n金银花 10g\n连翘 10g\n  ")});
    const FormulaRow row = *readFormula(t.db(), r.key);
    QCOMPARE(row.name, u("银翘散"));
    QCOMPARE(row.initials, u("yqs"));
    QCOMPARE(row.diagnosis, u("感冒"));
    // The line break at the front and the break and blanks at the end are gone, the break between
    // the herbs has become CR LF, and the blank before each 10g is kept.
    QCOMPARE(row.text, u("金银花 10g\r\n连翘 10g"));
}

// The result column is the whole text after the click, not just the piece added.
void TableRulesTest::drugClickText_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("result");
    QTest::newRow("no usage, one line") << QString() << QString() << u("青霉素针  960万");
    // Usage goes on a second line of its own, indented; without usage that line is left out, as in
    // the row above.
    QTest::newRow("usage, two lines") << QString() << u("0.5 tid") << u("青霉素针  960万\n   用法:0.5 tid");
    QTest::newRow("after a line") << u("甲") << QString() << u("甲\n青霉素针  960万");
    // A break is added only when the text does not already end in one, so "甲" and "甲\n" lead to
    // the same result.
    QTest::newRow("after a line break") << u("甲\n") << QString() << u("甲\n青霉素针  960万");
}

void TableRulesTest::drugClickText() {
    QFETCH(QString, current);
    QFETCH(QString, usage);
    QFETCH(QString, result);
    // textAddedByDrug returns only what has to be appended; it reads the current text to decide
    // whether a line break must come first. The false says the drug is not a herb.
    QCOMPARE(current + textAddedByDrug(current, u("青霉素针"), u("960万"), usage, false, kFormulaUsageIndent),
             result);
}

// Herbs follow other rules than the drugs above: name and usage are joined without a blank, the
// strength is dropped, and four blanks separate one herb from the next. The first herb meets an
// empty text and gets no blanks before it: "黄芪10g", then "黄芪10g    当归10g", and so on.
void TableRulesTest::herbsRunOnAlongOneLine() {
    QString text;
    for (const char *herb : {"黄芪", "当归", "甘草"})
        text += textAddedByDrug(text, u(herb), u("ignored"), u("10g"), true, kFormulaUsageIndent);
    QCOMPARE(text, u("黄芪10g    当归10g    甘草10g"));
}

void TableRulesTest::picksAreJoinedByDots() {
    // withPickedTerm returns the whole new text, so the calls can be nested. The inner one starts
    // from nothing and adds no dot before 感冒.
    QCOMPARE(withPickedTerm(term_kind::Diagnosis, withPickedTerm(term_kind::Diagnosis, QString(), u("感冒")),
                            u("咳嗽")),
             u("感冒.咳嗽"));
}

void TableRulesTest::termSaveChecksPhraseThenPinyin() {
    TestDatabase t;
    const TermKind &advice = *termKindOf(term_kind::Advice);
    EditMode mode;
    // Both fields are missing, but the phrase is reported first. The notice speaks of 医嘱 because
    // its wording follows the kind passed in.
    SaveResult r = saveTerm(t.db(), mode, advice, {QString(), QString()});
    QCOMPARE(r.field, int(TermPhraseField));
    QCOMPARE(r.notice, u("请输入医嘱内容 ！"));
    r = saveTerm(t.db(), mode, advice, {u("多饮水"), QString()});
    QCOMPARE(r.field, int(TermInitialsField));
    QCOMPARE(r.notice, u("请输入医嘱拼音 ！"));
    QCOMPARE(countRows(t.db(), termTable()), 0);
    // Blanks pass and are stored trimmed.
    r = saveTerm(t.db(), mode, advice, {u("  "), u(" dys ")});
    QCOMPARE(r.kind, SaveResult::Added);
    QCOMPARE(readTerm(t.db(), r.key)->name, QString(u("")));
    QCOMPARE(readTerm(t.db(), r.key)->initials, u("dys"));
}

void TableRulesTest::termSaveStoresTheKindAndEditKeepsIt() {
    TestDatabase t;
    const TermKind &history = *termKindOf(term_kind::History);
    EditMode mode;
    const SaveResult added = saveTerm(t.db(), mode, history, {u("高血压史"), u("gxys")});
    QCOMPARE(readTerm(t.db(), added.key)->kind, term_kind::History);

    // The phrase is an address but is saved below with the history kind, to show that the kind
    // passed to an edit does not overwrite the stored one.
    const qint64 address = addTerm(t.db(), "城关镇", "cgz", term_kind::Address);
    mode.startEditing(address);
    QCOMPARE(saveTerm(t.db(), mode, history, {u("城关镇1号"), u("cgz1h")}).kind, SaveResult::Changed);
    const TermRow row = *readTerm(t.db(), address);
    QCOMPARE(row.name, u("城关镇1号"));
    QCOMPARE(row.kind, term_kind::Address);
}

void TableRulesTest::everyKindHasItsOwnCodeAndWording() {
    // Sets drop duplicates, so if two of the five kinds shared a code, caption or question, the
    // size would come out as 4.
    QSet<QString> codes, captions, questions;
    for (const TermKind &k : termKinds()) {
        codes << k.code;
        captions << k.caption;
        questions << k.deleteQuestion;
        // Compares addresses, not contents: the lookup has to return a pointer into the list that
        // termKinds gives out, so the loop must take each kind by reference.
        QCOMPARE(termKindOf(k.code), &k);
    }
    QCOMPARE(codes.size(), 5);
    QCOMPARE(captions.size(), 5);
    QCOMPARE(questions.size(), 5);
    // An unknown code gives a null pointer, so dereferencing the lookup directly, as other tests
    // here do, is right only for known codes.
    QVERIFY(!termKindOf(u("60")));
}

// The three drugs cover the starting states: outdated initials, null initials, and a null name
// with initials left over.
void TableRulesTest::batchPinyinRenewsEveryDrug() {
    TestDatabase t;
    const qint64 a = addDrug(t.db(), "阿莫西林", "old", "0.25");
    const qint64 b = addDrug(t.db(), "布洛芬", nullptr, "0.3");
    const qint64 c = addDrug(t.db(), nullptr, "x", "1");
    QList<QPair<qint64, qint64>> heard;
    // Records each progress report, as rows done and rows in all, so the first and last can be
    // checked afterwards.
    const qint64 total = renewDrugInitials(t.db(), [&](qint64 done, qint64 all) {
        heard << qMakePair(done, all);
        return true;
    });
    QCOMPARE(total, 3);
    // Progress is reported once before any row is done and again at the full count. The reports in
    // between are not checked, so their spacing may change.
    QCOMPARE(heard.first(), qMakePair(qint64(0), qint64(3)));
    QCOMPARE(heard.last(), qMakePair(qint64(3), qint64(3)));
    // One letter for each character of the name: 阿莫西林 gives a, m, x, l.
    QCOMPARE(readDrug(t.db(), a)->initials, u("amxl"));
    QCOMPARE(readDrug(t.db(), b)->initials, u("blf"));
    // A drug without a name still counts among the three, and its old "x" is replaced by an empty
    // text.
    QCOMPARE(readDrug(t.db(), c)->initials, QString(u("")));
    // The whole run is logged as a single change that gives the number of drugs, not as one entry
    // for each.
    verifyLogged(t.db(), audit_action::Changed, u("ypb"), {u("药品：重新生成全部拼音 3 条")});
}

void TableRulesTest::batchPinyinFailureKeepsEveryOldValue() {
    if (testsRunOnServer())
        QSKIP("a fault of the database file's engine");
    TestDatabase t;
    const qint64 a = addDrug(t.db(), "阿莫西林", "old1", "0.25");
    const qint64 b = addDrug(t.db(), "布洛芬", "old2", "0.3");
    // The second row fails; the first must not keep its new initials.
    t.db().exec(u("CREATE TRIGGER refuse BEFORE UPDATE ON ypb WHEN old.序号 = %1 "
                  "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                    .arg(b));
    // No progress callback is given here, so the run must also work without one.
    QVERIFY_THROWS_EXCEPTION(DbError, renewDrugInitials(t.db(), {}));
    // The first drug keeps "old1" only if the updates form one transaction that is rolled back as
    // a whole.
    QCOMPARE(readDrug(t.db(), a)->initials, u("old1"));
    QCOMPARE(readDrug(t.db(), b)->initials, u("old2"));
    // No log entry may remain for a run that changed nothing. The count of zero also relies on
    // addDrug storing its rows without logging them.
    QCOMPARE(auditEntryCount(t.db()), 0);
}

QTEST_GUILESS_MAIN(TableRulesTest)
#include "test_table_rules.moc"
