#include "platform/db/change_log.h"

namespace qm {

namespace {

std::string lowerName(const QString &table) {
    return table.toLower().toStdString();
}

} // namespace

void ChangeLog::add(const std::string &lowerTable, Database::RowOp op, qint64 rowid) {
    TableLog &log = tables_[lowerTable];
    if (log.kept.size() >= kKeptChanges) {
        log.kept.clear();
        log.firstKept = log.count;
    }
    log.kept.push_back({op, rowid});
    ++log.count;
    ++logged_;
}

void ChangeLog::restart(const std::string &lowerTable) {
    TableLog &log = tables_[lowerTable];
    log.kept.clear();
    ++log.count;
    log.firstKept = log.count;
    ++logged_;
}

void ChangeLog::clear() {
    tables_.clear();
    logged_ = 0;
}

qint64 ChangeLog::count(const QString &table) const {
    const auto it = tables_.find(lowerName(table));
    return it == tables_.end() ? 0 : it->second.count;
}

bool ChangeLog::changes(const QString &table, qint64 from, std::vector<Database::RowChange> &out) const {
    const auto it = tables_.find(lowerName(table));
    if (it == tables_.end())
        return from == 0;
    const TableLog &log = it->second;
    if (from < log.firstKept || from > log.count)
        return false;
    out.insert(out.end(), log.kept.begin() + (from - log.firstKept), log.kept.end());
    return true;
}

} // namespace qm
