#pragma once

#include "platform/db/batch.h"
#include "store/edit_mode.h"

#include <QString>

namespace qm {

class Database;

// The drug editor's fields as typed.
struct DrugFields {
    QString name;     // YPmc
    QString initials; // Yppy
    QString code;     // Ypbm
    QString unit;     // dw
    QString strength; // Ypgh
    QString usage;    // Yfyl
};

// The fields a save may send the user back to.
enum DrugField { DrugNameField };

// Only the name is required, judged on the text as typed; every field is
// stored trimmed. There is no check for a drug of the same name. Throws
// DbError; the mode stays as it was then.
SaveResult saveDrug(Database &db, EditMode &mode, const DrugFields &typed);

// "确实要删除本条药品记录吗？…" naming the drug.
QString drugDeleteQuestion(const QString &name, const QString &strength);

// Every drug, not only the listed ones. Throws DbError.
void deleteAllDrugs(Database &db);

// Gives every drug the initials of its name, all in one transaction: when any
// row fails, none keeps a new value. progress hears (done, total) and may
// cancel. Gives the number of drugs. Throws DbError or BatchCancelled.
qint64 renewDrugInitials(Database &db, const Batch::Progress &progress);

} // namespace qm
