#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace qm {

// The pick-list's one column: 名称 of the listed phrases, under the title of
// the kind being listed.
class TermListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void setNames(QStringList names);
    void setTitle(const QString &title);
    const QString &title() const { return title_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QStringList names_;
    QString title_ = QStringLiteral("名称");
};

} // namespace qm
