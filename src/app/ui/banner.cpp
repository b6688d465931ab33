#include "app/ui/banner.h"
#include "platform/program_title.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace qm {

QString makerText() {
    return QStringLiteral("Talvessa");
}

QString makerHomePage() {
    return QStringLiteral("https://www.example.com/quenmori/");
}

Banner::Banner(QWidget *parent) : QWidget(parent) {
    setMinimumSize(sizeHint());
}

void Banner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(rect().topLeft(), rect().bottomRight());
    ground.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
    ground.setColorAt(1, QColor(0x3a, 0x9a, 0xd9));
    // In bands of at most 64 lines: Qt hands a taller fill to helper threads,
    // and starting them costs the login dialog more than the whole banner.
    for (int top = 0; top < height(); top += 64)
        p.fillRect(QRect(0, top, width(), std::min(64, height() - top)), ground);
    p.setPen(Qt::white);
    QFont big = font();
    big.setPixelSize(34);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(20, 8, width() - 40, 52), Qt::AlignLeft | Qt::AlignVCenter, programTitle());
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.drawText(QRect(22, 60, width() - 44, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("最简单、最易用的") + programTitle());
}

} // namespace qm
