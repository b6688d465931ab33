#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace qm {

// Named values for a statement's ":name" placeholders.
using Params = std::vector<std::pair<QString, QVariant>>;

} // namespace qm
