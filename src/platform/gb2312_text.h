#pragma once

#include <QStringView>

namespace qm {

// Bytes the text takes in GB2312: one for ASCII, two for any other character
// (a surrogate pair counts once). Characters GB2312 lacks count as two, so a
// limit is never passed on their account; a line break counts two, since it is
// stored as CR LF.
int gb2312Length(QStringView text);

// Whether an edit may go from oldText to newText under a byte limit. Text
// that is already longer (put there by the program) may still be shortened.
bool fitsGb2312Limit(QStringView newText, QStringView oldText, int limit);

} // namespace qm
