#pragma once

#include <QString>

namespace qm {

enum class DateKind { None, Date, Time, DateTime };

// How a number format shows its value: as a date, a time, both, or a number.
// id is the format's number (the built-in ones have no code), code its text.
DateKind formatKind(int id, const QString &code);

} // namespace qm
