#pragma once

#include <QImage>

namespace qm {

// The lock screen's background: 800 × 600, a calm evening gradient with soft
// hills and the product's name, drawn here rather than shipped as a file.
QImage lockPicture();

} // namespace qm
