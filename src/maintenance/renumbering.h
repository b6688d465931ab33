#pragma once

#include "platform/db/batch.h"

namespace qm {

class Database;

// Gives the rows of cfb, ypb, yfb and Tbset the keys 1…n in their stored
// order; new rows continue after n. All four tables in one transaction, or
// none (a failure or a cancel leaves every key as it was). Each table is
// rebuilt from its own definition, so its columns, indexes and order stay.
// On a server the keys change in place and the tables' counters follow.
// progress counts rows. Throws DbError or BatchCancelled.
void renumberKeys(Database &db, const Batch::Progress &progress = {});

} // namespace qm
