#pragma once

namespace qm::test {

// Makes the database engine's writes fail, as on a full disk, while an
// instance lives: every write to a database file (or, with journals too, to
// its rollback journal as well) reports SQLITE_FULL. Reads go on working.
// Connections opened before and after see the disk as it is.
class WriteFaults {
  public:
    enum Reach { DatabaseFilesOnly, JournalsToo };
    explicit WriteFaults(Reach reach = JournalsToo);
    ~WriteFaults();
    WriteFaults(const WriteFaults &) = delete;
    WriteFaults &operator=(const WriteFaults &) = delete;

    // How many writes were refused.
    int refused() const;
};

} // namespace qm::test
