/*
 * Looks up the names of stored phrases, either all of one kind or those whose initials start with
 * what was typed. The typed text is first escaped by startsWithPattern, so the query and that
 * function must agree on the backslash as escape character.
 */
#include "desk/term_list.h"

#include "platform/db/database.h"
#include "platform/db/statement.h"

namespace qm {

namespace {

const QString kByKind = QStringLiteral("select * from Tbset where 标识=:bs ");
const QString kByInitials =
    QStringLiteral("select * from Tbset where (拼音 like :bm escape '\\')and(标识=:bs) ");

QStringList names(Statement &st) {
    QStringList result;
    while (st.next())
        result << st.text(QStringLiteral("名称"));
    return result;
}

} // namespace

QStringList termsOfKind(Database &db, const QString &kind) {
    Statement st = db.prepare(kByKind);
    st.bind(QStringLiteral(":bs"), kind);
    return names(st);
}

QStringList termsByInitials(Database &db, const QString &kind, const QString &typed) {
    Statement st = db.prepare(kByInitials);
    st.bind(QStringLiteral(":bm"), startsWithPattern(typed));
    st.bind(QStringLiteral(":bs"), kind);
    return names(st);
}

// Typed "a_5%" becomes "a\_5\%%": the last "%" alone is a wildcard. Empty text gives "%", which
// matches any initials.
QString startsWithPattern(const QString &typed) {
    QString pattern;
    pattern.reserve(typed.size() + 1);
    for (QChar c : typed) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

} // namespace qm
