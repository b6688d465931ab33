/*
 * Keeps two tables: yytxb, the rules for drug cautions, and yytxjl, the record of slips that went
 * through in spite of them. Rows travel as value lists without names, so the order in a layout and
 * in the conversions to and from its rows has to agree. Shipped rules are known by their 默认编号:
 * deleting one leaves it in the table as a mark, and the step that fills in defaults counts marked
 * rules as present. Recording a passed caution writes its own log entry, while the writes to the
 * rules add none themselves.
 */
#include "store/caution_rules.h"

#include "pinyin/hzspell.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/audit_log.h"
#include "store/schema.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace qm {

namespace {

// The columns of a layout from (name, limit) pairs; limit 0 is a text without limit.
QList<ColumnLayout> columnsOf(std::initializer_list<std::pair<const char *, int>> columns) {
    QList<ColumnLayout> out;
    for (const auto &[name, limit] : columns)
        out << ColumnLayout{QString::fromUtf8(name), limit ? ColumnType::Text : ColumnType::Memo, limit};
    return out;
}

// Fetches by name in the layout's order, so fromValues() can go by position whatever order "select
// *" yields. 序号 is read apart, since the layout does not list it.
CautionRuleRow ruleFrom(Statement &st) {
    RowValues values;
    for (const ColumnLayout &c : cautionRuleTable().columns)
        values << st.value(c.name);
    return CautionRuleRow::fromValues(st.value(QStringLiteral("序号")).toLongLong(), values);
}

// The where text is joined on as it stands, so it must bring its own leading space or be empty.
QList<CautionRuleRow> readRules(Database &db, const QString &where) {
    QList<CautionRuleRow> rules;
    Statement st =
        db.prepare(QStringLiteral("select * from yytxb") + where + QStringLiteral(" order by 序号"));
    while (st.next())
        rules << ruleFrom(st);
    return rules;
}

} // namespace

QStringList cautionKinds() {
    return {caution_kind::Incompatible, caution_kind::Antagonistic, caution_kind::Pregnancy,
            caution_kind::AllergyClass, caution_kind::Custom};
}

const TableLayout &cautionRuleTable() {
    static const TableLayout t = [] {
        // Positions matter here: 类别 is 0, 拼音 3 and 默认编号 9, and toValues() and fromValues() count
        // on them. A column put in the middle would shift those after it.
        TableLayout layout{QStringLiteral("yytxb"), true,
                           columnsOf({{"类别", 10},
                                      {"药品甲", 50},
                                      {"药品乙", 50},
                                      {"拼音", 100},
                                      {"甲名称", 0},
                                      {"乙名称", 0},
                                      {"排除", 0},
                                      {"说明", 200},
                                      {"出处", 0},
                                      {"默认编号", 20}})};
        // Added apart because columnsOf() makes only text and memo columns; it lands at position
        // 10.
        layout.columns << ColumnLayout{QStringLiteral("已删除"), ColumnType::Flag, 0};
        return layout;
    }();
    return t;
}

const TableLayout &cautionOverrideTable() {
    // 处方序号 is text rather than a number, so it can stay empty for a slip that was not saved.
    static const TableLayout t{QStringLiteral("yytxjl"), true,
                               columnsOf({{"处方序号", 20},
                                          {"操作", 4},
                                          {"用户", 10},
                                          {"日期", 10},
                                          {"时间", 8},
                                          {"机号", 50},
                                          {"提醒", 0}})};
    return t;
}

RowValues CautionRuleRow::toValues() const {
    // The editor's search finds a rule by the initials of its drugs.
    const QString drugs = drugA + drugB;
    const QString initials = PyHeadOf(QStringView(drugs));
    return {kind,     drugA, drugB,  initials,    namesA,         namesB,
            excluded, note,  source, defaultCode, deleted ? 1 : 0};
}

// Position 3, the initials, is passed over: toValues() works them out again from the two drugs, so
// they follow a change of name.
CautionRuleRow CautionRuleRow::fromValues(qint64 key, const RowValues &values) {
    CautionRuleRow row;
    row.key = key;
    row.kind = values.value(0).toString();
    row.drugA = values.value(1).toString();
    row.drugB = values.value(2).toString();
    row.namesA = values.value(4).toString();
    row.namesB = values.value(5).toString();
    row.excluded = values.value(6).toString();
    row.note = values.value(7).toString();
    row.source = values.value(8).toString();
    row.defaultCode = values.value(9).toString();
    row.deleted = values.value(10).toInt() != 0;
    return row;
}

RowValues CautionOverrideRow::toValues() const {
    return {prescriptionKey, action, user, date, time, machineNo, cautions};
}

// A run of separators counts as one cut and empty parts are dropped: "甲、 乙；" gives 甲 and 乙, and an
// empty text gives no names.
QStringList splitNames(const QString &names) {
    static const QRegularExpression separators(QStringLiteral("[、，,；;\\s]+"));
    QStringList out;
    for (const QString &name : names.split(separators, Qt::SkipEmptyParts))
        out << name;
    return out;
}

int addMissingDefaultCautionRules(Database &db) {
    QSet<QString> held;
    // The query does not look at 已删除, so a shipped rule that was deleted still counts as held and
    // does not return. An edited one stays as edited, because only the code is compared.
    Statement st = db.prepare(QStringLiteral("select 默认编号 from yytxb where 默认编号 <> ''"));
    while (st.next())
        held.insert(st.value(0).toString());
    RowInserter inserter(db, cautionRuleTable());
    int added = 0;
    for (const CautionRuleRow &rule : defaultCautionRules()) {
        if (held.contains(rule.defaultCode))
            continue;
        inserter.insert(rule.toValues());
        ++added;
    }
    return added;
}

QList<CautionRuleRow> readCautionRules(Database &db) {
    return readRules(db, QStringLiteral(" where 已删除 = 0"));
}

// With no condition the marked rules come too; their deleted member tells them apart.
QList<CautionRuleRow> readAllCautionRules(Database &db) {
    return readRules(db, QString());
}

qint64 insertCautionRule(Database &db, const CautionRuleRow &row) {
    return insertRow(db, cautionRuleTable(), row.toValues());
}

// The whole row is overwritten, 默认编号 and 已删除 included, so the row passed in must carry them over
// from the one read. A shipped rule that lost its code would be added again by
// addMissingDefaultCautionRules().
bool updateCautionRule(Database &db, const CautionRuleRow &row) {
    return updateRow(db, cautionRuleTable(), row.key, row.toValues());
}

bool deleteCautionRule(Database &db, qint64 key) {
    // A shipped rule stays as a mark, so the next upgrade does not add it again.
    if (db.exec(QStringLiteral("update yytxb set 已删除 = 1 where 序号 = :key and 默认编号 <> ''"),
                {{QStringLiteral(":key"), key}}) > 0)
        return true;
    // Reached for a rule without a shipped code, or a key with no row; here the row itself is
    // removed.
    return deleteRow(db, cautionRuleTable(), key);
}

// The record and its log entry share one transaction, so neither is stored without the other.
qint64 insertCautionOverride(Database &db, const CautionOverrideRow &row) {
    AuditedWrite write(db);
    const qint64 key = insertRow(db, cautionOverrideTable(), row.toValues());
    // Works on a copy: the stored record keeps its line breaks, while the log's summary becomes a
    // single line.
    QString cautions = row.cautions;
    cautions.replace(QLatin1Char('\n'), QStringLiteral("；"));
    const QString slip = row.prescriptionKey.isEmpty() ? QStringLiteral("未保存的处方")
                                                       : QStringLiteral("处方 %1").arg(row.prescriptionKey);
    write.commit({audit_action::PastCaution, cautionOverrideTable().name, QString::number(key),
                  QStringLiteral("%1仍然%2：%3").arg(slip, row.action, cautions)});
    return key;
}

QList<qint64> overriddenPrescriptionKeys(Database &db) {
    QList<qint64> keys;
    Statement st = db.prepare(QStringLiteral("select distinct 处方序号 from yytxjl where 处方序号 <> ''"));
    while (st.next()) {
        bool ok = false;
        // The keys are held as text, so one that does not read as a whole number is passed over
        // instead of coming out as 0.
        const qint64 key = st.value(0).toString().toLongLong(&ok);
        if (ok)
            keys << key;
    }
    return keys;
}

// Has to run while cfb still holds its old keys, as it works out each new number from the key's
// place in order. Once cfb is renumbered, key and place are equal and the old numbers can no
// longer be matched.
void followRenumberedPrescriptions(Database &db) {
    // One pass over the keys in order gives each its place.
    QHash<QString, QString> renamed;
    {
        Statement held =
            db.prepare(QStringLiteral("select distinct 处方序号 from yytxjl where 处方序号 <> ''"));
        while (held.next())
            renamed.insert(held.value(0).toString(), QString());
    }
    if (renamed.isEmpty())
        return;
    Statement keys = db.prepare(QStringLiteral("select 序号 from cfb order by 序号"));
    qint64 place = 0;
    while (keys.next()) {
        // Counts each prescription, with or without a record, since a place depends on all the
        // rows before it. With keys 3, 7 and 9 in cfb, the key 7 is given place 2.
        ++place;
        const auto it = renamed.find(QString::number(keys.value(0).toLongLong()));
        if (it != renamed.end())
            *it = QString::number(place);
    }
    Statement update = db.prepare(QStringLiteral("update yytxjl set 处方序号 = :new where 处方序号 = :old"));
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        // Prepared once and reset before each round, so the next pair can be bound to the same
        // statement.
        update.reset();
        update.bind(QStringLiteral(":new"), it.value());
        update.bind(QStringLiteral(":old"), it.key());
        update.exec();
    }
}

void addCautionTables(Database &db) {
    // The tables must come first: the last step both reads yytxb and inserts into it.
    for (const TableLayout *table : {&cautionRuleTable(), &cautionOverrideTable()})
        createTable(db, *table);
    ensureChangeLog(db);
    addMissingDefaultCautionRules(db);
}

} // namespace qm
