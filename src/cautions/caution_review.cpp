/*
 * Checks the stored prescriptions of a date range and returns one row for each caution found. A
 * first query gathers the histories that mention 过敏, grouped by patient. A second walks the dated
 * slips, gives each one the patient's histories with a smaller 序号, and passes it to the checker.
 * Both queries only read.
 */
#include "cautions/caution_review.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

#include <QHash>

namespace qm {

namespace {

// Trimming makes rows that differ only in outer blanks one patient, and the tab keeps 张三 with 12
// apart from 张三1 with 2.
QString patientOf(const QString &name, const QString &tel) {
    return name.trimmed() + u'\t' + tel.trimmed();
}

} // namespace

QList<CautionReviewRow> reviewStoredPrescriptions(Database &db, const CautionChecker &checker,
                                                  const QDate &from, const QDate &to) {
    // The histories that name an allergy, by patient: few rows, read once.
    QHash<QString, QList<std::pair<qint64, QString>>> allergies;
    {
        // No date limit here: an allergy noted before `from` still counts for a slip inside the
        // range.
        Statement st = db.prepare(QStringLiteral(
            "select 序号, 姓名, 电话, 既往史 from cfb where 既往史 like :allergy order by 序号"));
        st.bind(QStringLiteral(":allergy"), QStringLiteral("%过敏%"));
        while (st.next())
            allergies[patientOf(st.value(1).toString(), st.value(2).toString())].append(
                {st.value(0).toLongLong(), st.value(3).toString()});
    }
    QList<CautionReviewRow> out;
    Statement st = db.prepare(
        QStringLiteral("select 序号, 姓名, 电话, 日期, 性别, 年龄, 诊断, 临床症状, 既往史, 处方 from cfb "
                       "where 日期 >= :from and 日期 <= :to order by 序号"));
    st.bind(QStringLiteral(":from"), from.toString(Qt::ISODate));
    st.bind(QStringLiteral(":to"), to.toString(Qt::ISODate));
    while (st.next()) {
        const qint64 key = st.value(0).toLongLong();
        const QString name = st.value(1).toString();
        CautionInput input;
        input.sex = st.value(4).toString();
        input.age = st.value(5).toString();
        input.diagnosis = st.value(6).toString();
        input.symptoms = st.value(7).toString();
        input.history = st.value(8).toString();
        input.prescription = st.value(9).toString();
        const auto earlier = allergies.constFind(patientOf(name, st.value(2).toString()));
        // The slip's own history may be in this list, so the strict comparison drops it along with
        // later visits. With keys 5, 9 and 12 stored, slip 9 gets only the history of 5.
        if (earlier != allergies.constEnd())
            for (const auto &[earlierKey, history] : *earlier)
                if (earlierKey < key)
                    input.earlierHistories << history;
        for (const Caution &c : checker.check(input))
            out.append({key, st.value(3).toString(), name, c});
    }
    return out;
}

} // namespace qm
