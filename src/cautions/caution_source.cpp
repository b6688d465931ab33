/*
 * Reads from the database what a caution check needs: a checker built from the stored rules and
 * drug names, and the allergy histories of one patient's earlier slips.
 */
#include "cautions/caution_source.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

#include <limits>

namespace qm {

std::unique_ptr<CautionChecker> cautionCheckerOf(Database &db) {
    QStringList drugs;
    Statement st = db.prepare(QStringLiteral("select 名称 from ypb where 名称 is not null"));
    while (st.next())
        drugs << st.value(0).toString();
    return std::make_unique<CautionChecker>(readCautionRules(db), drugs);
}

QStringList earlierAllergyHistories(Database &db, const QString &name, const QString &tel, qint64 beforeKey) {
    QStringList out;
    // Without a name, slips of different nameless patients would be taken for one person's.
    if (name.trimmed().isEmpty())
        return out;
    // Only the rows that name an allergy matter, so the patient's other visits stay unread.
    Statement st =
        db.prepare(QStringLiteral("select 既往史 from cfb where 姓名 = :name and coalesce(电话, '') = :tel "
                                  "and 既往史 like :allergy and 序号 < :before order by 序号"));
    st.bind(QStringLiteral(":name"), name.trimmed());
    st.bind(QStringLiteral(":tel"), tel.trimmed());
    st.bind(QStringLiteral(":allergy"), QStringLiteral("%过敏%"));
    // A key of 0 or less sets no bound, so the largest qint64 takes its place.
    st.bind(QStringLiteral(":before"), beforeKey > 0 ? beforeKey : std::numeric_limits<qint64>::max());
    while (st.next()) {
        const QString history = st.value(0).toString();
        // Wording repeated from visit to visit is kept once, at its earliest 序号.
        if (!out.contains(history))
            out << history;
    }
    return out;
}

} // namespace qm
