#pragma once

#include <QString>

#include <optional>

namespace qm {

// How one computer's printer is off: the whole page is scaled about the
// paper's corner, then moved. Each printer feeds differently, so this belongs
// to the computer, not to the template or the clinic's database.
struct PrintCalibration {
    qreal offsetXmm = 0; // + moves the print to the right
    qreal offsetYmm = 0; // + moves it down, − up
    qreal scale = 1.0;   // 1.0 is 100 %

    bool isIdentity() const { return offsetXmm == 0 && offsetYmm == 0 && scale == 1.0; }
    bool operator==(const PrintCalibration &) const = default;
};

inline constexpr qreal kMaxPrintOffsetMm = 30;
inline constexpr qreal kPrintOffsetStepMm = 0.5;
inline constexpr int kMinPrintScalePercent = 90;
inline constexpr int kMaxPrintScalePercent = 110;

// An offset within ±30 mm in steps of 0.5 mm; a scale in whole per cent,
// 90 to 110. On failure the reason is a sentence for the user.
std::optional<qreal> parsePrintOffset(const QString &text, QString *reason);
std::optional<qreal> parsePrintScalePercent(const QString &text, QString *reason);

} // namespace qm
