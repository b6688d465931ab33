/*
 * Answers the records browser's listings from the in-memory prescription index and passes its
 * writes to the database. Each listing first refreshes the index, then picks keys from it and sums
 * their fees, so count and total describe the same rows. everyRow_ remembers whether the last
 * listing was every row, which lets allAgain() return only what was added.
 */
#include "records/record_list.h"

#include "platform/db/database.h"
#include "platform/gb2312_text.h"
#include "store/audited_rows.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"

namespace qm {

namespace key = prescription_key;

const QList<RecordColumn> &recordColumns() {
    // The first text is the stored field and the second the heading, so 医生 is read but 医师 is
    // shown. Only 收费 is marked as money. Export code addresses these columns by position.
    static const QList<RecordColumn> columns{
        {QStringLiteral("姓名"), QStringLiteral("姓名"), 60},
        {QStringLiteral("性别"), QStringLiteral("性别"), 32},
        {QStringLiteral("年龄"), QStringLiteral("年龄"), 37},
        {QStringLiteral("日期"), QStringLiteral("就诊日期"), 81},
        {QStringLiteral("诊断"), QStringLiteral("诊断"), 88},
        {QStringLiteral("临床症状"), QStringLiteral("临床症状"), 98},
        {QStringLiteral("既往史"), QStringLiteral("既往史"), 79},
        {QStringLiteral("回访日期"), QStringLiteral("回访日期"), 75},
        {QStringLiteral("回访情况"), QStringLiteral("回访情况"), 97},
        {QStringLiteral("处方"), QStringLiteral("处方"), 128},
        {QStringLiteral("医生"), QStringLiteral("医师"), 48},
        {QStringLiteral("收费"), QStringLiteral("收费"), 49, true},
        {QStringLiteral("住址"), QStringLiteral("住址"), 81},
        {QStringLiteral("电话"), QStringLiteral("电话"), 101},
        {QStringLiteral("拼音"), QStringLiteral("拼音"), 45},
        {QStringLiteral("时间"), QStringLiteral("就诊时间"), 77},
        {QStringLiteral("备注"), QStringLiteral("备注"), 107},
        {QStringLiteral("机号"), QStringLiteral("机号"), 53},
    };
    return columns;
}

QString overriddenMarkTip() {
    return QStringLiteral("此处方有用药提醒，医师确认后仍然保存");
}

QString recordCountText(qint64 count) {
    return QStringLiteral(" 列表中共有:%1 条处方记录").arg(count);
}

QString recordAmountText(Money amount) {
    return QStringLiteral(" 业务金额:") + formatMoney(amount);
}

QString recordReadingText(qint64 rowsRead) {
    return QStringLiteral("正在读取处方记录…") + QStringLiteral(" 已读 %1 条").arg(rowsRead);
}

RecordList::RecordList(Database &db, PrescriptionIndex &index) : db_(db), index_(index) {}

void RecordList::readInBackground() {
    index_.readAgainInBackground(db_);
}

bool RecordList::isReading() const {
    return index_.isLoading();
}

qint64 RecordList::rowsRead() const {
    return index_.rowsReadInBackground();
}

RecordListing storedListingByDates(Database &db, const QDate &first, const QDate &last) {
    const QString format = QStringLiteral("yyyy-MM-dd");
    DatedPrescriptions dated = prescriptionsDated(db, first.toString(format), last.toString(format));
    RecordListing l;
    l.ids = std::move(dated.keys);
    l.amount = dated.amount;
    return l;
}

// Every fresh listing passes through here. It first tells everyRow_ that the full list has been
// left, so a later allAgain() does not append to a search result.
RecordListing RecordList::listing(std::vector<qint64> ids) {
    everyRow_.left();
    RecordListing l;
    // Summed before the move on the next line, which empties ids.
    l.amount = index_.sum(key::Fee, ids);
    l.ids = std::move(ids);
    return l;
}

RecordListing RecordList::all() {
    index_.refresh(db_);
    RecordListing l = listing(index_.all());
    // Must follow listing(), whose left() call would otherwise undo it.
    everyRow_.shown(index_);
    return l;
}

RecordListing RecordList::allAgain() {
    index_.refresh(db_);
    // No value means that the shown list cannot simply be extended, and the full listing is made
    // instead. An empty vector is different: nothing was added and every shown row stays.
    std::optional<std::vector<qint64>> added = everyRow_.rowsToAppend(index_);
    if (!added)
        return all();
    RecordListing l;
    // With 100 rows in the index and 3 of them new, kept is 97, ids holds 3 and count() gives 100.
    // The amount covers all 100, not just the new ones.
    l.kept = index_.ids().size() - added->size();
    l.amount = index_.sum(key::Fee, index_.ids());
    l.ids = std::move(*added);
    return l;
}

RecordListing RecordList::byName(const QString &text) {
    index_.refresh(db_);
    return listing(index_.match(key::NameText, text, MatchFrom::Anywhere));
}

RecordListing RecordList::byTel(const QString &text) {
    index_.refresh(db_);
    return listing(index_.match(key::Tel, text, MatchFrom::Start));
}

RecordListing RecordList::byDoctor(const QString &text) {
    index_.refresh(db_);
    return listing(index_.match(key::Doctor, text, MatchFrom::Start));
}

RecordListing RecordList::byDates(const QDate &first, const QDate &last) {
    index_.refresh(db_);
    // ISO text sorts in the order of the days, so a range of dates can be compared as text.
    const QString format = QStringLiteral("yyyy-MM-dd");
    return listing(index_.between(key::Date, first.toString(format), last.toString(format)));
}

RecordListing RecordList::byKeys(std::vector<qint64> ids) {
    index_.refresh(db_);
    return listing(std::move(ids));
}

RecordList::FollowUp RecordList::saveFollowUp(qint64 key, const QString &note, const QString &today) {
    if (note.isEmpty())
        return FollowUp::Empty;
    // The limit is in GB2312 bytes, not characters: a Chinese character counts as two.
    if (gb2312Length(note) > prescriptionTable().column(QStringLiteral("回访情况")).byteLimit)
        return FollowUp::TooLong;
    // A false result means that no row with this key was there to change.
    return saveFollowUpLogged(db_, key, note, today) ? FollowUp::Saved : FollowUp::Gone;
}

bool RecordList::deleteOne(qint64 key) {
    return deleteLogged(db_, prescriptionTable(), key);
}

qint64 RecordList::deleteAll() {
    return clearLogged(db_, prescriptionTable());
}

} // namespace qm
