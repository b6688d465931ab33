#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVariant>

namespace qm::test {

// One prescription as the takings read it; a null QVariant stores null.
struct TakingsRow {
    const char *name;
    const char *initials;
    QVariant date, doctor, machine, fee;
};

inline qint64 addTakingsRow(Database &db, const TakingsRow &r) {
    db.exec(QStringLiteral("insert into cfb (姓名, 拼音, 性别, 日期, 医生, 机号, 收费) "
                           "values (:n, :p, '男', :d, :dr, :m, :f)"),
            {{QStringLiteral(":n"), QString::fromUtf8(r.name)},
             {QStringLiteral(":p"), QString::fromUtf8(r.initials)},
             {QStringLiteral(":d"), r.date},
             {QStringLiteral(":dr"), r.doctor},
             {QStringLiteral(":m"), r.machine},
             {QStringLiteral(":f"), r.fee}});
    return db.lastInsertId();
}

inline QVariant text(const char *t) {
    return QString::fromUtf8(t);
}

inline QVariant yuan(double y) {
    return qint64(y * 10000 + (y < 0 ? -0.5 : 0.5));
}

// Rows with nulls everywhere they may be, refunds, free visits, several
// doctors (two told apart by Latin case alone, one with quotes and blanks)
// and machines, dates across a year's end and a leap day, a malformed date,
// and a day whose rows are not next to each other.
inline void addTakingsFixture(Database &db) {
    const QVariant none;
    const TakingsRow rows[] = {
        {"王一", "wy", text("2023-12-30"), text("李医生"), text("01"), yuan(12.5)},
        {"张二", "ze", text("2023-12-31"), text("李医生"), text("01"), none},
        {"刘三", "ls", text("2023-12-31"), text("王大夫"), text("02"), yuan(-3)},
        {"陈四", "cs", text("2024-01-01"), text("王大夫"), text("02"), yuan(0)},
        {"Smith", "smith", text("2024-01-01"), text("Dr 'O' Neil"), none, qint64(99999)},
        {"赵五", "zw", text("2024-01-02"), none, text("1 2"), yuan(123456.78)},
        {"孙六", "sl", text("2024-02-29"), text("李医生"), text("01"), yuan(5)},
        {"周七", "zq", text("2023-01-02"), text("李医生"), text("01"), yuan(7)},
        {"吴八", "wb", text("2023-02-28"), text("li"), text("03"), yuan(8)},
        {"郑九", "zj", text("2022-12-31"), text("LI"), text("03"), yuan(-9)},
        {"冯十", "fs", none, text("李医生"), text("01"), yuan(1)},
        {"褚一", "cy", text("2024-1-5"), text("王大夫"), text(""), yuan(2)},
        {"卫二", "we", text("2023-12-30"), text("王大夫"), text("02"), yuan(30)},
        {"蒋三", "js", text("2024-01-31"), text("li"), text("03"), yuan(-0.005)},
        {"沈四", "ss", text("2024-02-01"), text("王大夫"), text("02"), yuan(100000000)},
    };
    for (const TakingsRow &r : rows)
        addTakingsRow(db, r);
}

} // namespace qm::test
