#pragma once

#include "store/audit_log.h"

#include <QStringList>

namespace qm {
class Database;
}

namespace qm::test {

// Checks that the newest entry of the log (or the one `back` entries before
// it) is an `action` of `table` whose summary holds every part, and that the
// chain is whole. Fails the running test otherwise.
void verifyLogged(Database &db, const QString &action, const QString &table, const QStringList &parts,
                  int back = 0);

// How many entries the log holds.
int auditEntryCount(Database &db);

} // namespace qm::test
