#pragma once

#include <QString>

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

} // namespace qm
