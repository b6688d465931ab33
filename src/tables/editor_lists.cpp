#include "tables/editor_lists.h"

namespace qm {

SourceListSql drugEditorListSql() {
    return {QStringLiteral("ypb"), QStringLiteral("select 序号, 拼音||规格 from ypb"),
            QStringLiteral("select 序号, 拼音||规格 from ypb where 序号 > :last"),
            QStringLiteral("select * from ypb where 序号 = :id")};
}

SourceListSql formulaEditorListSql() {
    return {QStringLiteral("yfb"), QStringLiteral("select 序号, 拼音||诊断 from yfb"),
            QStringLiteral("select 序号, 拼音||诊断 from yfb where 序号 > :last"),
            QStringLiteral("select * from yfb where 序号 = :id")};
}

SourceListSql termEditorListSql(const QString &kind) {
    return {QStringLiteral("Tbset"),
            QStringLiteral("select 序号, 拼音 from Tbset where 标识 = :bs"),
            QStringLiteral("select 序号, 拼音 from Tbset where 标识 = :bs and 序号 > :last"),
            QStringLiteral("select * from Tbset where 序号 = :id"),
            {},
            {{QStringLiteral(":bs"), kind}}};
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
