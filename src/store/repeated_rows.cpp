#include "store/repeated_rows.h"

#include <QCryptographicHash>

#include <cstring>

namespace qm {

namespace {

int column(const TableLayout &table, const char *name) {
    return table.columnIndex(QString::fromUtf8(name));
}

QString textOf(const RowValues &values, int column) {
    return values.value(column).toString(); // a null is an empty text
}

QString withoutCr(QString text) {
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

RepeatedRowFinder::RepeatedRowFinder(Statement groupRows, QList<int> groupColumns,
                                     QList<Compared> restColumns)
    : groupRows_(std::move(groupRows)), groupColumns_(std::move(groupColumns)),
      restColumns_(std::move(restColumns)) {}

RepeatedRowFinder RepeatedRowFinder::forPrescriptions(Database &db) {
    // The index cfb_visit (日期, 时间), made when the file is opened for work,
    // keeps the look-up quick; a read path never makes it.
    const TableLayout &t = prescriptionTable();
    return RepeatedRowFinder(
        db.prepare(QStringLiteral("select coalesce(姓名, ''), coalesce(机号, ''),"
                                  " replace(coalesce(处方, ''), char(13), '')"
                                  " from cfb where 日期 = :k0 and 时间 = :k1")),
        {column(t, "日期"), column(t, "时间")},
        {{column(t, "姓名"), false}, {column(t, "机号"), false}, {column(t, "处方"), true}});
}

RepeatedRowFinder RepeatedRowFinder::forDrugs(Database &db) {
    const TableLayout &t = drugTable();
    return RepeatedRowFinder(
        db.prepare(QStringLiteral("select coalesce(规格, ''), coalesce(编码, '') from ypb where 名称 = :k0")),
        {column(t, "名称")}, {{column(t, "规格"), false}, {column(t, "编码"), false}});
}

RepeatedRowFinder::Digest RepeatedRowFinder::digest(const QStringList &texts) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &text : texts) {
        // The length first, so no text can pass for two columns.
        const qint64 size = text.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
    }
    const QByteArray sum = hash.result();
    Digest d;
    std::memcpy(d.data(), sum.constData(), sizeof d);
    return d;
}

void RepeatedRowFinder::load(const QStringList &groupTexts) {
    if (!loadedGroups_.insert(digest(groupTexts)).second)
        return;
    groupRows_.reset();
    for (int i = 0; i < groupTexts.size(); ++i)
        groupRows_.bind(QStringLiteral(":k%1").arg(i), groupTexts[i]);
    QStringList texts = groupTexts;
    while (groupRows_.next()) {
        texts.resize(groupTexts.size());
        for (int i = 0; i < restColumns_.size(); ++i)
            texts << groupRows_.utf16(i).toString();
        rows_.insert(digest(texts));
    }
}

bool RepeatedRowFinder::isStored(const RowValues &values) {
    // The workbook's side drops CR everywhere, so a break typed either way
    // matches; the stored side as the statement above reads it.
    QStringList texts;
    for (int c : groupColumns_)
        texts << withoutCr(textOf(values, c));
    load(texts);
    for (const Compared &c : restColumns_)
        texts << withoutCr(textOf(values, c.column));
    return rows_.count(digest(texts)) > 0;
}

void RepeatedRowFinder::remember(const RowValues &values) {
    QStringList texts;
    for (int c : groupColumns_) {
        const QString text = textOf(values, c);
        // Stored with a CR in the texts the look-up goes by, the row can never
        // be found again, as the look-up statement would not find it either.
        if (text.contains(QLatin1Char('\r')) || values.value(c).isNull())
            return;
        texts << text;
    }
    for (const Compared &c : restColumns_) {
        const QString text = textOf(values, c.column);
        texts << (c.crIgnoredWhenStored ? withoutCr(text) : text);
    }
    rows_.insert(digest(texts));
}

} // namespace qm
