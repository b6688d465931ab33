/*
 * Copies the six tables of the old program into a newly built database and compares row counts and
 * the fee sum of both sides. The tables are first opened and their columns matched without
 * writing; then buildDatabase runs a callback that copies inside one transaction, verifies, and
 * records the event. The Migrator carries the plans, the old counts and the old fee sum between
 * these steps, so plan, copyAll and verify must run in that order, once each. A failure at any
 * step leaves as an exception.
 */
#include "migration/legacy_migration.h"

#include "app/installer.h"
#include "app/passwords.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"
#include "platform/money.h"
#include "store/audit_log.h"
#include "store/caution_rules.h"
#include "store/missing_initials.h"
#include "store/table_layout.h"

#include <QFileInfo>

#include <memory>

namespace qm {

namespace {

const QString kKeyColumn = QStringLiteral("序号");
// Rows between two progress reports of one table.
constexpr qint64 kProgressEvery = 1000;

// The tables the old program had. They are what a migration copies; a table
// added by a later version is not in the old file and starts empty.
QList<const TableLayout *> oldProgramTables() {
    // The order here is the order of copying and of the figures. copyTable recognises the user and
    // prescription tables by address, so these functions must return the same objects each time.
    return {&prescriptionTable(), &drugTable(), &formulaTable(), &termTable(), &optionsTable(), &userTable()};
}

// Yes/No is left out, so a key column of that type is refused although integer() could read it.
bool isWholeNumber(JetType t) {
    return t == JetType::Byte || t == JetType::Int || t == JetType::Long;
}

// One old table and where each of our columns comes from.
struct TablePlan {
    const TableLayout *design = nullptr;
    std::unique_ptr<JetTable> source;
    int keyColumn = -1;          // the old 序号, -1 when missing
    std::vector<int> fromColumn; // per column of design: the old column, -1 when missing
};

// Keeps references to the file and the listener, so both must outlive it.
class Migrator {
  public:
    Migrator(JetFile &file, const MigrationListener &listener) : file_(file), listener_(listener) {}

    // Opens the six tables and matches their columns before anything is
    // written, so a missing table fails at once.
    void plan();
    void copyAll(Database &db);
    MigrationFigures verify(Database &db);

  private:
    void note(const QString &text) {
        if (listener_.note)
            listener_.note(text);
    }
    void copyTable(Database &db, TablePlan &plan);
    QVariant convert(const TablePlan &plan, int column) const;
    QString rowLabel(const TablePlan &plan) const;
    [[noreturn]] void failAt(const TablePlan &plan, int column, const QString &what) const;

    JetFile &file_;
    const MigrationListener &listener_;
    std::vector<TablePlan> plans_;
    // One count for each plan, in the same order; verify pairs them by index.
    std::vector<qint64> oldCounts_;
    qint64 oldFeeSum_ = 0;
    // The key of the row being copied, kept here so that error messages can name it; empty when
    // the old table has no key column.
    std::optional<qint64> currentKey_;
};

// A missing table or a key of the wrong type stops the migration, while missing and extra columns
// are only noted.
void Migrator::plan() {
    for (const TableLayout *design : oldProgramTables()) {
        TablePlan p;
        p.design = design;
        p.source = file_.openTable(design->name);
        if (!p.source)
            throw MigrationError(
                QStringLiteral("the old file has no table %1; it is not the old program's database "
                               "or it is damaged")
                    .arg(design->name));
        const JetTable &src = *p.source;
        if (design->hasKey) {
            p.keyColumn = src.columnIndex(kKeyColumn);
            if (p.keyColumn < 0)
                note(QStringLiteral("table %1 has no column %2: its rows are numbered anew from 1")
                         .arg(design->name, kKeyColumn));
            else if (!isWholeNumber(src.columns()[p.keyColumn].type))
                throw MigrationError(QStringLiteral("table %1: column %2 does not hold whole numbers")
                                         .arg(design->name, kKeyColumn));
        }
        // One entry is pushed for each column, found or not, so the same index serves
        // design->columns and fromColumn.
        for (const ColumnLayout &c : design->columns) {
            const int from = src.columnIndex(c.name);
            p.fromColumn.push_back(from);
            if (from < 0)
                note(QStringLiteral("table %1 lacks column %2: it is left %3")
                         .arg(design->name, c.name,
                              c.type == ColumnType::Flag ? QStringLiteral("No")
                                                         : QStringLiteral("empty (null)")));
        }
        // The key is read through keyColumn and not through the layout's columns, so it is exempt
        // from this notice.
        for (const JetColumn &old : src.columns()) {
            if (design->columnIndex(old.name) < 0 && !(design->hasKey && old.name.compare(kKeyColumn) == 0))
                note(QStringLiteral("table %1 has an extra column %2: it is not brought across")
                         .arg(design->name, old.name));
        }
        // Moved because the plan owns its source table and cannot be copied.
        plans_.push_back(std::move(p));
    }
}

// Gives for example "table T, row 12 (序号 40)": the row is the place in stored order, which need
// not equal the key.
QString Migrator::rowLabel(const TablePlan &plan) const {
    QString label = QStringLiteral("table %1, row %2").arg(plan.design->name).arg(plan.source->rowNumber());
    if (currentKey_)
        label += QStringLiteral(" (%1 %2)").arg(kKeyColumn).arg(*currentKey_);
    return label;
}

// column is an index into the new layout, not into the old table.
void Migrator::failAt(const TablePlan &plan, int column, const QString &what) const {
    throw MigrationError(rowLabel(plan) +
                         QStringLiteral(", column %1: ").arg(plan.design->columns[column].name) + what);
}

// An invalid QVariant stands for null and is returned only when the old column is missing or its
// value is null. A value that is present is either converted or stops the migration with its row
// and column named.
QVariant Migrator::convert(const TablePlan &plan, int column) const {
    const ColumnLayout &target = plan.design->columns[column];
    const int from = plan.fromColumn[column];
    if (from < 0)
        return {};
    const JetTable &src = *plan.source;
    const JetColumn &old = src.columns()[from];
    if (src.isNull(from))
        return {};
    switch (target.type) {
    case ColumnType::Flag: {
        const auto v = src.integer(from);
        if (!v)
            failAt(plan, column, QStringLiteral("the value is not a Yes/No value or a whole number"));
        // Any number but zero counts as Yes, so -1 becomes 1.
        return *v != 0 ? 1 : 0;
    }
    case ColumnType::Money: {
        // Currency is taken over in its stored units, text is parsed, and a whole number is scaled
        // up to those units. Float and Double match no branch, leave v empty and are refused
        // rather than rounded.
        std::optional<qint64> v;
        if (old.type == JetType::Money)
            v = src.money(from);
        else if (old.type == JetType::Text || old.type == JetType::Memo)
            v = parseMoney(src.text(from));
        else if (isWholeNumber(old.type) && src.integer(from))
            v = *src.integer(from) * kMoneyScale;
        if (!v)
            failAt(plan, column, QStringLiteral("the currency value is broken or not a currency value"));
        return *v;
    }
    // For text the conversion depends on the old column's type, so it continues after the switch.
    case ColumnType::Text:
    case ColumnType::Memo:
        break;
    }
    // Only one half of the value is kept: the column 时间 takes the time and others take the date. A
    // stored 1.5 gives "12:00:00" or "1899-12-31".
    if (old.type == JetType::DateTime) {
        const auto v = src.dateTime(from);
        if (!v)
            failAt(plan, column, QStringLiteral("the date/time value is broken"));
        return target.name == QStringLiteral("时间") ? v->second : v->first;
    }
    // text() gives a null string for these types; refusing them here names the column's type as
    // the cause instead of a damaged row.
    if (old.type == JetType::Other || old.type == JetType::Money)
        failAt(plan, column, QStringLiteral("the old column's type cannot be read as text"));
    const QString text = src.text(from);
    // Both sides count UTF-16 units: a column declared with 100 bytes has maxChars 50, so a text
    // of 51 is refused.
    if (old.type == JetType::Text && old.maxChars > 0 && text.size() > old.maxChars)
        failAt(plan, column,
               QStringLiteral(
                   "the text has %1 characters, more than the %2 its column holds; the row is damaged")
                   .arg(text.size())
                   .arg(old.maxChars));
    // A value that is there but cannot be read must not turn into a null.
    if (text.isNull())
        failAt(plan, column, QStringLiteral("the value cannot be read; the row is damaged"));
    return text;
}

void Migrator::copyTable(Database &db, TablePlan &plan) {
    const TableLayout &design = *plan.design;
    JetTable &src = *plan.source;
    // Serves as the total for progress and, at the end, as the old side of the row count check.
    const qint64 total = src.storedRowCount();
    const bool users = &design == &userTable();
    const int passwordColumn = design.columnIndex(QStringLiteral("密码"));
    const int feeColumn = &design == &prescriptionTable() ? design.columnIndex(QStringLiteral("收费")) : -1;
    // The last argument says whether rows bring their own keys; without an old key column the rows
    // are numbered anew.
    RowInserter inserter(db, design, plan.keyColumn >= 0);
    RowValues values;
    qint64 done = 0;
    // Reported before the first row, so the listener hears of an empty table as well.
    if (listener_.progress)
        listener_.progress(design.name, 0, total);
    while (src.next()) {
        // Cleared first, so that an error in this row cannot carry the key of the row before.
        currentKey_.reset();
        if (plan.keyColumn >= 0) {
            currentKey_ = src.isNull(plan.keyColumn) ? std::nullopt : src.integer(plan.keyColumn);
            // A null, unreadable, zero or negative key stops the migration, as the row could not
            // keep its number.
            if (!currentKey_ || *currentKey_ <= 0)
                throw MigrationError(rowLabel(plan) +
                                     QStringLiteral(": the row has no valid %1").arg(kKeyColumn));
        }
        values.clear();
        // Values are added in the layout's column order, which the password and fee indexes below
        // rely on.
        for (int c = 0; c < design.columns.size(); ++c)
            values << convert(plan, c);
        if (users && !values[passwordColumn].isNull()) {
            // No password is kept in clear: the login trims what is typed, so the
            // stored value is trimmed the same way before it is hashed.
            const QString password = values[passwordColumn].toString();
            // A value that is already a hash stays as it is, since hashing it again would cover
            // the hash instead of the password. A null password stays null.
            if (!isHashedPassword(password))
                values[passwordColumn] = storePassword(password.trimmed());
        }
        // Adds the converted value, so both sums are in the same units, and null fees add nothing.
        // The builtin returns true on overflow, which stops the copy before a wrapped sum could be
        // compared.
        if (feeColumn >= 0 && !values[feeColumn].isNull() &&
            __builtin_add_overflow(oldFeeSum_, values[feeColumn].toLongLong(), &oldFeeSum_))
            throw MigrationError(rowLabel(plan) + QStringLiteral(": the sum of the fees is out of range"));
        // A database error does not know the old row, so it is thrown again with the row's label
        // in front.
        try {
            inserter.insert(values, currentKey_);
        } catch (const DbError &e) {
            throw MigrationError(rowLabel(plan) + QStringLiteral(": ") + e.message());
        }
        // done is raised first, so it counts with or without a listener. With 2500 rows the
        // reports come at 1000, 2000 and, after the loop, 2500; with exactly 2000 the loop has
        // already made the last one.
        if (++done % kProgressEvery == 0 && listener_.progress)
            listener_.progress(design.name, done, total);
    }
    if (listener_.progress && done % kProgressEvery != 0)
        listener_.progress(design.name, done, total);
    // The file's own count is the old side of the check: rows libmdb could not
    // reach show up as a difference.
    oldCounts_.push_back(total);
}

// The rows of all tables, the caution rules and the filled initials are committed together; an
// exception on the way leaves before the commit.
void Migrator::copyAll(Database &db) {
    Transaction tx(db);
    for (TablePlan &p : plans_)
        copyTable(db, p);
    // The old program had no caution rules: the database starts with the shipped ones.
    addMissingDefaultCautionRules(db);
    // Must come after the copy, since it fills gaps in rows that are already in the new database.
    if (const qint64 filled = fillMissingInitials(db); filled > 0)
        note(QStringLiteral("%1 行的拼音是空的，已按姓名（名称）补上，这些行在搜索时才找得到").arg(filled));
    tx.commit();
}

MigrationFigures Migrator::verify(Database &db) {
    MigrationFigures figures;
    for (size_t i = 0; i < plans_.size(); ++i)
        figures.tables.push_back({plans_[i].design->name, oldCounts_[i], countRows(db, *plans_[i].design)});
    figures.oldFeeSum = oldFeeSum_;
    // Summed afresh from the new database and not from the values passed to it, so the check
    // covers what was really stored.
    figures.newFeeSum = sumColumn(db, prescriptionTable(), QStringLiteral("收费"));
    return figures;
}

} // namespace

// The figures travel with the exception, so the differing counts are not lost when the build is
// abandoned.
MigrationMismatch::MigrationMismatch(MigrationFigures figures)
    : MigrationError(
          QStringLiteral("the new database does not hold what the old one holds, so it was removed")),
      figures_(std::move(figures)) {}

// Both checks are needed: 1200 old rows against 1199 new ones fail even if the missing row had no
// fee, and equal counts still fail when the fee sums differ.
bool MigrationFigures::matches() const {
    for (const TableCount &t : tables) {
        if (t.oldRows != t.newRows)
            return false;
    }
    return oldFeeSum == newFeeSum;
}

MigrationFigures migrateLegacyDatabase(const QString &oldPath, const QString &newPath, const QString &key,
                                       const MigrationListener &listener) {
    // Checked before anything is opened or built, so an existing database is not touched.
    if (QFileInfo::exists(newPath))
        throw MigrationError(QStringLiteral("%1 already exists; it is left as it is. Move it away first to "
                                            "migrate into a new database.")
                                 .arg(newPath));
    // Declared before the migrator and so destroyed after it; the migrator's tables use this
    // file's handle.
    JetFile file(oldPath);
    Migrator migrator(file, listener);
    // Runs before buildDatabase, so an unsuitable old file is refused before a new one is begun.
    migrator.plan();
    // Declared outside the callback, which fills it by reference, so that it can be returned after
    // the build.
    MigrationFigures figures;
    buildDatabase(newPath, key, [&](Database &db) {
        migrator.copyAll(db);
        figures = migrator.verify(db);
        // Thrown inside the build, so the new file is removed.
        if (!figures.matches())
            throw MigrationMismatch(figures);
        QStringList rows;
        for (const TableCount &t : figures.tables)
            rows << QStringLiteral("%1 %2 行").arg(t.table).arg(t.newRows);
        // Written after the comparison, so only a migration whose figures match is recorded. The
        // entry holds the old file's name without its folder.
        noteEvent(db, {audit_action::Migrate,
                       {},
                       {},
                       QStringLiteral("从旧版数据库 %1 迁移：").arg(QFileInfo(oldPath).fileName()) +
                           rows.join(QStringLiteral("，"))});
    });
    return figures;
}

} // namespace qm
