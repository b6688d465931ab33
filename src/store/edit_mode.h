#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qm {

// An editor's add or edit mode. Edit mode is bound to the key (序号) of the
// row that 修改 loaded, so a save writes that row and no other, whatever row
// the list shows as current by then.
class EditMode {
  public:
    void startAdding() { key_.reset(); }
    void startEditing(qint64 key) { key_ = key; }

    bool isAdding() const { return !key_.has_value(); }
    bool isEditing() const { return key_.has_value(); }
    // The row being edited; only in edit mode.
    qint64 key() const { return *key_; }

    // "当前操作：添加" or "当前操作：修改", as the status panel shows it.
    QString statusText() const {
        return isAdding() ? QStringLiteral("当前操作：添加") : QStringLiteral("当前操作：修改");
    }

  private:
    std::optional<qint64> key_;
};

// The message when the row being edited is gone (deleted here or on another
// computer) and the save writes nothing.
inline QString editedRowGoneText() {
    return QStringLiteral("正在修改的记录已被删除，未保存任何内容。");
}

// What a press of an editor's save button came to.
struct SaveResult {
    enum Kind {
        Missing, // a required field is empty: nothing written
        Added,   // a new row, key
        Changed, // the edited row, key
        Gone,    // the edited row no longer exists: nothing written
    };
    Kind kind = Missing;
    qint64 key = 0;
    int field = -1; // Missing: the field to fill, numbered by the editor
    QString notice; // Missing: what the user is told

    static SaveResult missing(int field, QString notice) { return {Missing, 0, field, std::move(notice)}; }
};

// Stores in the editor's mode: a new row in add mode, the bound row in edit
// mode. Whatever was stored, or when the bound row is gone, the editor is back
// in add mode; a database error (DbError) leaves the mode as it was.
inline SaveResult storeInMode(EditMode &mode, const std::function<qint64()> &insert,
                              const std::function<bool(qint64 key)> &update) {
    if (mode.isAdding()) {
        const qint64 key = insert();
        return {SaveResult::Added, key, -1, {}};
    }
    const qint64 key = mode.key();
    const bool changed = update(key);
    mode.startAdding();
    return {changed ? SaveResult::Changed : SaveResult::Gone, key, -1, {}};
}

} // namespace qm
