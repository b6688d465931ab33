#pragma once

class QDateEdit;

namespace qm {

// The program speaks Simplified Chinese whatever the desktop's language:
// numbers, calendars and Qt's own buttons and dialogs (是/否, the file
// chooser, the print preview). Call once, after the application object.
// False when Qt's Chinese texts could not be found.
bool speakChinese();

// A date box as the clinic writes dates, "yyyy-MM-dd", taking typed digits.
void showIsoDates(QDateEdit *box);

} // namespace qm
