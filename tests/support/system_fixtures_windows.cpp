#include "support/system_fixtures.h"

namespace qm::test {

// Windows has no flag that stops even its administrators from writing; the
// tests that need one skip.
WriteProtection::WriteProtection(const QString &path) : path_(path) {}

WriteProtection::~WriteProtection() = default;

bool makeFifo(const QString &path) {
    Q_UNUSED(path);
    return false;
}

} // namespace qm::test
