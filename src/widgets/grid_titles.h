#pragma once

#include <QVariant>

namespace qm {

// What a grid's column title shows for a role: the text, centred, in bold.
// Every grid draws its titles through this one place.
QVariant gridTitleData(const QString &title, int role);

} // namespace qm
