/*
 * Looks a row up among the stored ones with one prepared statement, kept for repeated use. The
 * factories pair that statement with a list of table columns. The look-up and the digest walk the
 * same list and normalise values alike, but the digest never touches the database.
 */
#include "store/same_rows.h"

#include <QCryptographicHash>

namespace qm {

namespace {

QList<int> columnsOf(const TableLayout &table, const char *const (&names)[5], int count) {
    QList<int> columns;
    for (int i = 0; i < count; ++i)
        columns << table.columnIndex(QString::fromUtf8(names[i]));
    return columns;
}

} // namespace

SameRowFinder::SameRowFinder(Statement statement, QList<int> columns)
    : statement_(std::move(statement)), columns_(std::move(columns)) {}

SameRowFinder SameRowFinder::forPrescriptions(Database &db) {
    // The index cfb_visit (日期, 时间), made when the file is opened for work,
    // keeps the look-up quick; a read path never makes it.
    static const char *const names[5] = {"日期", "时间", "姓名", "机号", "处方"};
    // The order of names must follow :k0 to :k4, as binding goes by position.
    return SameRowFinder(
        db.prepare(QStringLiteral("select 1 from cfb where 日期 = :k0 and 时间 = :k1"
                                  " and coalesce(姓名, '') = :k2 and coalesce(机号, '') = :k3"
                                  " and replace(coalesce(处方, ''), char(13), '') = :k4 limit 1")),
        columnsOf(prescriptionTable(), names, 5));
}

SameRowFinder SameRowFinder::forDrugs(Database &db) {
    // Filled up to the five entries columnsOf() takes; the count of 3 keeps the fillers from being
    // looked up.
    static const char *const names[5] = {"名称", "规格", "编码", "", ""};
    return SameRowFinder(
        db.prepare(QStringLiteral("select 1 from ypb where 名称 = :k0"
                                  " and coalesce(规格, '') = :k1 and coalesce(编码, '') = :k2"
                                  " limit 1")),
        columnsOf(drugTable(), names, 3));
}

// Null gives an empty text, and "a\r\nb" becomes "a\nb".
QString SameRowFinder::compared(const RowValues &values, int column) {
    QString text = values.value(column).toString();
    text.remove(QLatin1Char('\r'));
    return text;
}

bool SameRowFinder::isStored(const RowValues &values) {
    // The statement is shared by all calls, so the previous run is ended before binding anew.
    statement_.reset();
    for (int i = 0; i < columns_.size(); ++i)
        statement_.bind(QStringLiteral(":k%1").arg(i), compared(values, columns_[i]));
    return statement_.next();
}

QByteArray SameRowFinder::key(const RowValues &values) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int column : columns_) {
        const QString text = compared(values, column);
        // The length first, so no text can pass for two columns.
        const qint64 size = text.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        // Two bytes per UTF-16 unit: "ab" adds its length 2, then 4 bytes.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    }
    return hash.result();
}

} // namespace qm
