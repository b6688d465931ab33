#include "tables/editor_lists.h"

namespace qm {

// The editors' lists take appended rows one by one; any other change to
// their table reads the list again.
SourceListSql drugEditorListSql() {
    return sourceListSql({.table = drugTable(), .keys = {{.joined = {"拼音", "规格"}}}, .keysByRow = false});
}

SourceListSql formulaEditorListSql() {
    return sourceListSql(
        {.table = formulaTable(), .keys = {{.joined = {"拼音", "诊断"}}}, .keysByRow = false});
}

SourceListSql termEditorListSql(const QString &kind) {
    return sourceListSql({.table = termTable(),
                          .keys = {{.joined = {"拼音"}}},
                          .where = QStringLiteral("标识 = :bs"),
                          .params = {{QStringLiteral(":bs"), kind}},
                          .keysByRow = false});
}

EditorList::EditorList(SourceListSql sql, MatchFrom from)
    : rowSql_(sql.row), keys_(std::move(sql)), from_(from) {}

std::vector<qint64> EditorList::all(Database &db) {
    keys_.refresh(db);
    return keys_.all();
}

std::vector<qint64> EditorList::search(Database &db, const QString &text) {
    keys_.refresh(db);
    return keys_.match(0, text, from_);
}

} // namespace qm
