#pragma once

#include "migration/jet_file.h"

#include <QList>
#include <QString>

#include <functional>

namespace qm {

// What the old and the new file hold after a migration, table by table.
struct TableCount {
    QString table;
    qint64 oldRows = 0;
    qint64 newRows = 0;
};

struct MigrationFigures {
    QList<TableCount> tables;
    qint64 oldFeeSum = 0; // 收费 of cfb, 1/10000 yuan
    qint64 newFeeSum = 0;
    bool matches() const;
};

// The new file was written but does not hold what the old one holds; it has
// been removed. The figures say where they differ.
class MigrationMismatch : public MigrationError {
  public:
    explicit MigrationMismatch(MigrationFigures figures);
    const MigrationFigures &figures() const { return figures_; }

  private:
    MigrationFigures figures_;
};

// Hears how the migration goes: rows done of a table (total as the old file
// counts them), and notes such as columns the old file lacks or has extra.
struct MigrationListener {
    std::function<void(const QString &table, qint64 done, qint64 total)> progress;
    std::function<void(const QString &note)> note;
};

// Brings the six tables of the old program's Jet 4 file into a new encrypted
// database at newPath, made by the installer's code: keys kept, money exact,
// plain passwords hashed. The old file is only read. The new file appears only
// when every row was written and the counts and the fee sum agree; otherwise
// nothing is left at newPath and MigrationError (or DbError) is thrown. An
// existing file at newPath is never touched.
MigrationFigures migrateLegacyDatabase(const QString &oldPath, const QString &newPath, const QString &key,
                                       const MigrationListener &listener = {});

} // namespace qm
