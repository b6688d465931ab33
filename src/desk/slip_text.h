#pragma once

#include <QString>

namespace qm {

// The texts of the prescription slip as they stand on the desk, untrimmed.
struct SlipText {
    QString title;        // LBbt
    QString name;         // name1
    QString sex;          // sex
    QString age;          // Old
    QString date;         // date1
    QString tel;          // Tel1
    QString address;      // address
    QString symptoms;     // Lczz1
    QString history;      // Jws1
    QString diagnosis;    // zd
    QString prescription; // Memo1, plain text with its line breaks
    QString advice;       // Bz
    QString fee;          // Price
    QString doctor;       // Doctor
};

} // namespace qm
