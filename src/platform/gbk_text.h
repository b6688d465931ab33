#pragma once

#include <QByteArray>
#include <QStringView>

namespace qm {

// The text in GBK, the old program's code page: a character GBK lacks becomes
// a zero byte. Through ICU on Linux, the system's code page 936 on Windows
// (whose Qt has no ICU).
QByteArray toGbk(QStringView text);

} // namespace qm
