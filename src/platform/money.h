#pragma once

#include <QString>

#include <optional>

namespace qm {

// Fees are kept as whole numbers of 1/10000 yuan, never as floating point.
using Money = qint64;
inline constexpr Money kMoneyScale = 10000;

// Parses a typed amount such as "12", "-3", "12.5" or ".5"; blanks around it are
// ignored. More than four decimals are rounded half away from zero. Anything
// else ("1.2.3", "-", ".", "", "abc") gives nothing.
std::optional<Money> parseMoney(const QString &text);

// "￥12.50": two decimals, rounded half away from zero.
QString formatMoney(Money value);

// The amount to whole fen, half away from zero, as formatMoney shows it.
Money roundedToFen(Money value);

// "12.5": the shortest plain decimal form, as typed back into an edit box.
QString moneyToPlainText(Money value);

} // namespace qm
