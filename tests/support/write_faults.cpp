#include "support/write_faults.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <map>

namespace qm::test {

namespace {

// A file system layer over the engine's own, installed as the default once:
// it opens files through the real one and swaps in io methods whose write
// fails while faults are on.
std::atomic<int> reach{-1}; // -1: off, else a WriteFaults::Reach
std::atomic<int> refusedWrites{0};
sqlite3_vfs *realVfs = nullptr;
sqlite3_vfs faultyVfs;

struct WrappedMethods {
    sqlite3_io_methods methods; // first, so a file's pMethods leads here
    const sqlite3_io_methods *real;
    bool mainDatabase;
};
std::map<std::pair<const sqlite3_io_methods *, bool>, WrappedMethods> wrapped;

int faultyWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset) {
    const auto *w = reinterpret_cast<const WrappedMethods *>(file->pMethods);
    const int r = reach.load();
    if (r == WriteFaults::JournalsToo || (r == WriteFaults::DatabaseFilesOnly && w->mainDatabase)) {
        ++refusedWrites;
        return SQLITE_FULL;
    }
    return w->real->xWrite(file, data, amount, offset);
}

int faultyOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    const int rc = realVfs->xOpen(realVfs, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods)
        return rc;
    const bool mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    auto [it, added] = wrapped.try_emplace({file->pMethods, mainDatabase});
    if (added) {
        it->second.methods = *file->pMethods;
        it->second.methods.xWrite = faultyWrite;
        it->second.real = file->pMethods;
        it->second.mainDatabase = mainDatabase;
    }
    file->pMethods = &it->second.methods;
    return rc;
}

void install() {
    if (realVfs)
        return;
    realVfs = sqlite3_vfs_find(nullptr);
    faultyVfs = *realVfs;
    faultyVfs.zName = "qm-write-faults";
    faultyVfs.xOpen = faultyOpen;
    faultyVfs.pNext = nullptr;
    sqlite3_vfs_register(&faultyVfs, 1);
}

} // namespace

WriteFaults::WriteFaults(Reach r) {
    install();
    refusedWrites = 0;
    reach = r;
}

WriteFaults::~WriteFaults() {
    reach = -1;
}

int WriteFaults::refused() const {
    return refusedWrites.load();
}

} // namespace qm::test
