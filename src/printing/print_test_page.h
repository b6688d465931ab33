#pragma once

#include "report/report_template.h"

namespace qm {

// The page a computer's calibration is measured on: the current template's
// paper with a millimetre ruler along its top and left edges, a cross every
// 20 mm, and the box of every field of the template with the variables it
// prints. Printed through the same path as a slip, the ruler shows how far
// this printer is off: the user measures it and types it in.
ReportTemplate printTestPage(const ReportTemplate &current);

// Where the crosses stand, in mm from the paper's corner.
inline constexpr qreal kTestPageCrossStepMm = 20;

} // namespace qm
