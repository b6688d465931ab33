/*
 * Sorts a number format into date, time, both or neither. Known format numbers are settled by
 * number alone; for the others the code is scanned once, and the letters found set two flags that
 * make the answer.
 */
#include "platform/workbook/number_format.h"

namespace qm {

DateKind formatKind(int id, const QString &code) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return DateKind::Date;
    if (id == 22)
        return DateKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47))
        return DateKind::Time;
    // A number outside the ranges above that comes without a code is shown as a plain number.
    if (code.isEmpty())
        return DateKind::None;
    // Only the letters outside quotes, escapes and [colour] sections count.
    bool date = false, time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) {
            i = code.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                break;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            // Elapsed time such as [h] counts as time, while [Red] is passed over whole, so its d
            // makes no date.
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") ||
                inside == QLatin1String("m") || inside == QLatin1String("mm") ||
                inside == QLatin1String("s") || inside == QLatin1String("ss"))
                time = true;
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char(';')) {
            break; // the first section decides
        } else if (QStringView(code).mid(i, 7).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            // With the loop's own step this passes all seven letters.
            i += 6; // a number shown as it is, whose letters are no date
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < code.size() &&
                   (code[i + 1] == QLatin1Char('+') || code[i + 1] == QLatin1Char('-'))) {
            ++i; // an exponent, as in 0.00E+00
        } else {
            // An m after an hour or second is minutes and sets nothing: h:mm gives Time, d/m/yyyy
            // h:mm gives DateTime.
            const char16_t l = c.toLower().unicode();
            if (l == u'y' || l == u'd' || l == u'e')
                date = true;
            else if (l == u'h' || l == u's')
                time = true;
            else if (l == u'm' && !time)
                date = true;
        }
    }
    if (date && time)
        return DateKind::DateTime;
    return date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

} // namespace qm
