/*
 * Paints the lock screen's background into an image, from back to front: sky, sun, three hills,
 * then the program's title. Each layer is drawn over the ones before it, so the order of the calls
 * decides what stays visible.
 */
#include "admin/ui/lock_picture.h"
#include "platform/program_title.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace qm {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A soft hill across the picture: a wave from left to right, filled down to
// the bottom edge.
void drawHill(QPainter &p, double base, double height, double phase, const QColor &colour) {
    QPainterPath hill;
    hill.moveTo(0, kHeight);
    for (int x = 0; x <= kWidth; x += 10) {
        const double t = double(x) / kWidth;
        // The bracket runs from 0 to 1, so the crest line stays between base - height and base:
        // for base 470 and height 60, y lies between 410 and 470. The factor 1.3 puts 1.3 waves
        // across the width, and phase shifts them sideways.
        hill.lineTo(x, base - height * (0.5 + 0.5 * std::sin(6.2832 * (t * 1.3 + phase))));
    }
    hill.lineTo(kWidth, kHeight);
    hill.closeSubpath();
    p.fillPath(hill, colour);
}

} // namespace

QImage lockPicture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0xDD, 0xEB, 0xF7));
    sky.setColorAt(0.6, QColor(0xB4, 0xD2, 0xEC));
    sky.setColorAt(1.0, QColor(0x8F, 0xB9, 0xDE));
    // A new QImage holds undefined pixels; this opaque fill sets every one before the translucent
    // layers blend in.
    p.fillRect(image.rect(), sky);

    // A low sun, blurred into the sky.
    QRadialGradient sun(QPointF(610, 170), 150);
    sun.setColorAt(0.0, QColor(255, 250, 235, 200));
    sun.setColorAt(0.35, QColor(255, 244, 214, 90));
    sun.setColorAt(1.0, QColor(255, 244, 214, 0));
    p.fillRect(image.rect(), sun);

    drawHill(p, 470, 60, 0.10, QColor(0x9C, 0xC3, 0xB8, 170));
    drawHill(p, 520, 50, 0.45, QColor(0x7F, 0xAE, 0xA3, 190));
    drawHill(p, 570, 40, 0.80, QColor(0x5F, 0x94, 0x8C, 210));

    QFont name(QStringLiteral("Sans Serif"));
    name.setPixelSize(22);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(name);
    p.setPen(QColor(255, 255, 255, 190));
    p.drawText(QRect(0, kHeight - 44, kWidth - 24, 32), Qt::AlignRight | Qt::AlignVCenter, programTitle());
    return image;
}

} // namespace qm
