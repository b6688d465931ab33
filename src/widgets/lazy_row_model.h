#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <deque>
#include <vector>

namespace qm {

class Database;

// How a grid column draws its field.
enum class CellKind {
    Text,
    Memo,  // long text on one line: its line breaks drawn as blanks
    Money, // 1/10000 yuan drawn as "￥12.50"
};

struct GridColumn {
    QString field;
    QString title; // the field name when empty
    int width = 64;
    CellKind kind = CellKind::Text;
};

// A read-only list of database rows named by their 序号. Only the numbers are
// held for the whole list; the rows themselves are read a page at a time when
// the grid draws them, and only a few pages are kept.
class LazyRowModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // rowSql reads one whole row by ":id".
    LazyRowModel(Database &db, QString rowSql, QList<GridColumn> columns, QObject *parent = nullptr);

    const QList<GridColumn> &columns() const { return columns_; }

    // A new listing: these rows, in this order.
    void setRows(std::vector<qint64> ids);
    void clear() { setRows({}); }

    // Single changes that keep the rest of the listing and the grid's current
    // row: a row stored after the listing joins its end, a deleted one leaves,
    // a changed one is read again.
    void appendRow(qint64 id);
    // The listing shown again with these rows added at its end: the grid
    // keeps its place, and the rows listed already are read afresh when next
    // drawn.
    void appendRows(const std::vector<qint64> &ids);
    void removeListedRow(int row);
    void reloadRow(int row);
    // The position of a listed row, or -1.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Any field of a row, shown or not; null when the row or field is missing.
    QVariant value(int row, const QString &field) const;
    // Rows drawn with a mark before their first cell and a tool tip on it,
    // whatever listing shows them (prescriptions saved over a caution).
    void setMarkedRows(QSet<qint64> keys, QVariant mark, QString tip);
    bool isMarked(int row) const { return marked_.contains(keyAt(row)); }

    // The 序号 of a listed row.
    qint64 keyAt(int row) const { return ids_.at(std::size_t(row)); }
    // Reads the row afresh, for a click about to act on it: false when it was
    // deleted since the listing (or cannot be read; loadFailed tells why).
    // Such a row must be acted on by nothing; the list is due a re-listing.
    bool reload(int row);

  signals:
    // Reading rows failed; the message is the engine's. Sent once per listing,
    // queued, so the grid is never interrupted while it paints.
    void loadFailed(const QString &message);

  private:
    static constexpr int kPageRows = 64;
    static constexpr std::size_t kKeptPages = 16;
    using Row = QVariantList;

    const Row *row(int row) const;
    const std::vector<Row> *page(int number) const;
    void dropPage(int number);

    Database &db_;
    QString rowSql_;
    QList<GridColumn> columns_;
    std::vector<qint64> ids_;

    mutable QHash<QString, int> fieldIndex_; // lower-case field name -> position in a Row
    mutable QHash<int, std::vector<Row>> pages_;
    mutable std::deque<int> pageOrder_; // oldest first
    mutable bool failed_ = false;
    QSet<qint64> marked_;
    QVariant mark_;
    QString markTip_;
};

} // namespace qm
