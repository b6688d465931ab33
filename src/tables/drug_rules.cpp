/*
 * Saves drugs from the editor, clears the whole drug table and regenerates the initials of every
 * drug. Single saves and the clearing go through the logged helpers; the bulk renewal writes its
 * own audit entry instead.
 */
#include "tables/drug_rules.h"

#include "pinyin/hzspell.h"
#include "platform/blank_trim.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/reference_rows.h"

#include <utility>
#include <vector>

namespace qm {

SaveResult saveDrug(Database &db, EditMode &mode, const DrugFields &typed) {
    if (typed.name.isEmpty())
        return SaveResult::missing(DrugNameField, QStringLiteral("请输入药品名称 ！"));
    DrugRow row;
    row.name = trimBlanks(typed.name);
    row.code = trimBlanks(typed.code);
    row.initials = trimBlanks(typed.initials);
    row.usage = trimBlanks(typed.usage);
    row.strength = trimBlanks(typed.strength);
    row.unit = trimBlanks(typed.unit);
    // Both callbacks share row by reference. Only the update sets its key, which storeInMode hands
    // over; a new drug has none yet.
    return storeInMode(
        mode, [&] { return insertLogged(db, drugTable(), [&] { return insertDrug(db, row); }); },
        [&](qint64 key) {
            row.key = key;
            return updateLogged(db, drugTable(), key, [&] { return updateDrug(db, row); });
        });
}

QString drugDeleteQuestion(const QString &name, const QString &strength) {
    return QStringLiteral("确实要删除本条药品记录吗？\r\r药品名称：") + name +
           QStringLiteral("　药品规格：") + strength + QStringLiteral("  ");
}

void deleteAllDrugs(Database &db) {
    clearLogged(db, drugTable());
}

// Works in two passes: all keys and names are read into memory, then one prepared update runs for
// each. A null name is treated as an empty text.
qint64 renewDrugInitials(Database &db, const Batch::Progress &progress) {
    // The names are read first so the updates never run under an open scan of the same table.
    std::vector<std::pair<qint64, QString>> names;
    {
        Statement st = db.prepare(QStringLiteral("select 序号, 名称 from ypb"));
        while (st.next())
            names.emplace_back(st.int64(0), st.isNull(1) ? QString() : st.utf16(1).toString());
    }
    const qint64 total = qint64(names.size());
    Batch::run(db, total, progress, [&](Batch &batch) {
        Statement st = db.prepare(QStringLiteral("update ypb set 拼音 = :py where 序号 = :id"));
        for (const auto &[key, name] : names) {
            st.bind(QStringLiteral(":py"), PyHeadOf(name)).bind(QStringLiteral(":id"), key);
            st.exec();
            // The statement is used again for the next drug, and a statement that has run must be
            // reset before new values are bound.
            st.reset();
            batch.advance();
        }
        // Written inside the batch, so the entry and the new initials are kept or undone together.
        // One entry covers the whole run: 500 drugs give a single line with the count 500.
        addAuditEntry(db, {audit_action::Changed,
                           drugTable().name,
                           {},
                           QStringLiteral("药品：重新生成全部拼音 %1 条").arg(total)});
    });
    return total;
}

} // namespace qm
