/*
 * Fills in null 拼音 values table by table, computing the initials from each row's name; rows that
 * already have a value, even an empty one, are left alone.
 */
#include "store/missing_initials.h"

#include "pinyin/hzspell.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"

#include <utility>
#include <vector>

namespace qm {

qint64 fillMissingInitials(Database &db) {
    const std::pair<const char *, const char *> named[] = {
        {"cfb", "姓名"}, {"ypb", "名称"}, {"yfb", "名称"}, {"Tbset", "名称"}};
    qint64 filled = 0;
    for (const auto &[table, name] : named) {
        // The rows are collected first and the select is closed by the inner block, so the updates
        // never change a table that is still being scanned.
        std::vector<std::pair<qint64, QString>> rows;
        {
            Statement st = db.prepare(QStringLiteral("select 序号, %1 from %2 where 拼音 is null")
                                          .arg(QString::fromUtf8(name), QLatin1String(table)));
            while (st.next())
                rows.emplace_back(st.value(0).toLongLong(), st.value(1).toString());
        }
        if (rows.empty())
            continue;
        Statement update =
            db.prepare(QStringLiteral("update %1 set 拼音 = :py where 序号 = :k").arg(QLatin1String(table)));
        for (const auto &[key, text] : rows) {
            update.reset();
            update.bind(QStringLiteral(":py"), PyHeadOf(text));
            update.bind(QStringLiteral(":k"), key);
            update.exec();
        }
        // Counts the rows found null: three in cfb and two in ypb give 5.
        filled += qint64(rows.size());
    }
    return filled;
}

} // namespace qm
