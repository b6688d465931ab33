/*
 * Turns typed amounts into whole 1/10000 yuan and back, in integer arithmetic throughout. Parsing
 * goes digit by digit and gives up on the first thing that does not fit. The two text forms work
 * on an unsigned magnitude and put the sign on at the end.
 */
#include "platform/money.h"

#include <limits>

namespace qm {

std::optional<Money> parseMoney(const QString &input) {
    const QString text = input.trimmed();
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    constexpr Money limit = std::numeric_limits<Money>::max() / 100;
    Money whole = 0;
    int digits = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++digits) {
        whole = whole * 10 + (text[i].unicode() - '0');
        // Checked at each digit, so neither the next multiplication by ten nor the scaling below
        // can overflow.
        if (whole > limit / kMoneyScale)
            return std::nullopt;
    }
    Money fraction = 0;
    int places = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i, ++digits) {
            const int d = text[i].unicode() - '0';
            if (places < 4) {
                fraction = fraction * 10 + d;
                ++places;
            } else if (places == 4) {
                // Only the fifth decimal decides: 1.23455 becomes 12345 + 1 = 12346. A carry needs
                // no special case, as 0.99995 gives 9999 + 1 = 10000.
                roundUp = d >= 5;
                ++places;
            }
        }
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass but "." does not.
    if (digits == 0 || i != text.size())
        return std::nullopt;
    for (int p = places; p < 4; ++p)
        fraction *= 10;
    Money value = whole * kMoneyScale + fraction + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

QString formatMoney(Money value) {
    const bool negative = value < 0;
    // Adding one before negating keeps the lowest qint64 from overflowing.
    const quint64 magnitude = negative ? quint64(-(value + 1)) + 1 : quint64(value);
    // 123450 gives 1235 and so 12.35; -40 gives 0 and is shown without a minus.
    const quint64 cents = (magnitude + 50) / 100;
    const QString digits = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    return QStringLiteral("￥") + (negative && cents != 0 ? QStringLiteral("-") : QString()) + digits;
}

Money roundedToFen(Money value) {
    constexpr Money fen = kMoneyScale / 100;
    // Division cuts towards zero, so the half carries the value's sign: -150 - 50 = -200 stays
    // -200.
    const Money half = value < 0 ? -fen / 2 : fen / 2;
    return (value + half) / fen * fen;
}

QString moneyToPlainText(Money value) {
    const bool negative = value < 0;
    const quint64 magnitude = negative ? quint64(-(value + 1)) + 1 : quint64(value);
    QString text = QString::number(magnitude / kMoneyScale);
    quint64 fraction = magnitude % kMoneyScale;
    if (fraction) {
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace qm
