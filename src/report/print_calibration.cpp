/*
 * Turns what the user typed as a printer correction into a number, or into nothing plus a sentence
 * saying why; reason must not be null.
 */
#include "report/print_calibration.h"

#include <cmath>

namespace qm {

std::optional<qreal> parsePrintOffset(const QString &text, QString *reason) {
    bool ok = false;
    const qreal mm = text.trimmed().toDouble(&ok);
    const qreal steps = mm / kPrintOffsetStepMm;
    // The division may miss a whole number by a rounding error, hence the tolerance: 1.5 gives 3
    // steps and passes, 1.3 gives 2.6 and fails.
    if (!ok || !std::isfinite(mm) || std::abs(mm) > kMaxPrintOffsetMm ||
        std::abs(steps - std::round(steps)) > 1e-9) {
        *reason = QStringLiteral("偏移“%1”无效：应为 -30 到 +30 毫米之间、以 0.5 毫米为单位的数").arg(text);
        return std::nullopt;
    }
    return std::round(steps) * kPrintOffsetStepMm + 0.0; // no "-0"
}

std::optional<qreal> parsePrintScalePercent(const QString &text, QString *reason) {
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    bool ok = false;
    const int percent = t.toInt(&ok);
    if (!ok || percent < kMinPrintScalePercent || percent > kMaxPrintScalePercent) {
        *reason = QStringLiteral("缩放“%1”无效：应为 90 到 110 之间的整数（百分比）").arg(text);
        return std::nullopt;
    }
    // Still per cent: "95%" gives 95, where PrintCalibration::scale would hold 0.95.
    return percent;
}

} // namespace qm
