#pragma once

class QLineEdit;

namespace qm {

// The pinyin box follows the name box: at every key released in the name box
// (and after every text an input method puts there) the pinyin box gets the
// initials of the name, overwriting whatever it held.
void fillInitialsFromName(QLineEdit *name, QLineEdit *initials);

} // namespace qm
