#pragma once

#include <QSize>

namespace qm::test {

// Makes the offscreen platform show one screen of `pixels` device pixels at
// `scale` (1.5 for a desktop set to 150 %), so a window is judged on the
// screen a clinic has. Call before the application object is made.
void useOffscreenScreen(QSize pixels, double scale = 1.0);

// The same from a text "WIDTHxHEIGHT@SCALE" such as "1920x1040@1.5"; false
// when it is not one.
bool useOffscreenScreen(const QString &described);

} // namespace qm::test
