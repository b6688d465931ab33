#pragma once

#include <QtGlobal>

namespace qm {

class Database;

// Gives every row whose 拼音 is null (rows brought across from the old
// program may lack it) the pinyin initials of its name: the search boxes
// join 拼音 with the name, and a null hides the row from every search.
// Prescriptions by 姓名; drugs, formulas and phrases by 名称. Gives the
// number of rows filled. Throws DbError.
qint64 fillMissingInitials(Database &db);

} // namespace qm
