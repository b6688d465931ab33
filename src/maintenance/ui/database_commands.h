#pragma once

class QWidget;

namespace qm {

class Session;

// "数据库备份": writes today's backup into databackup, asking before it
// replaces one from earlier today, and says done only for a checked copy.
void backUpDatabase(Session &session, QWidget *parent);

// "数据库恢复": asks, lets the user choose a backup, and puts it in place of
// the database when it is one of ours; the desk's lists then read it afresh.
void restoreDatabaseFromBackup(Session &session, QWidget *parent);

// "数据库压缩": the compaction window, modal.
void openCompaction(Session &session, QWidget *parent);

} // namespace qm
