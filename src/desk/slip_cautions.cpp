/*
 * Collects what a slip and the patient's earlier visits say, runs it through a caution checker,
 * and turns the result into a question and a stored record. reload() refreshes the checker when
 * its data has changed and forgets the remembered histories; check() loads it on first use and
 * adds the allergy histories found by name and telephone. The free functions then ask about the
 * cautions that need an answer and, for printing, store an override when the user goes on.
 */
#include "desk/slip_cautions.h"

#include "cautions/caution_source.h"
#include "desk/slip_text.h"
#include "platform/db/database.h"
#include "platform/db/statement.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "store/caution_rules.h"
#include "store/prescription_index.h"
#include "store/table_layout.h"

namespace qm {

SlipCautions::SlipCautions(Database &db, PrescriptionIndex &index) : db_(db), index_(index) {}

SlipCautions::~SlipCautions() = default;

void SlipCautions::reload() {
    const Database::ChangeStamp stamp = db_.changeStamp();
    // Taken before the checker is built, so a change made meanwhile shows up as a difference at
    // the next reload().
    const ReadAt now{stamp.generation, stamp.dataVersion, stamp.schemaVersion,
                     db_.tableChangeCount(drugTable().name), db_.tableChangeCount(cautionRuleTable().name)};
    // Dropped even when the checker is kept, because new visits can change the histories without
    // touching drugs or rules.
    earlier_.reset();
    if (checker_ && now == readAt_)
        return;
    checker_ = cautionCheckerOf(db_);
    readAt_ = now;
}

QStringList SlipCautions::earlierHistories(const QString &name, const QString &tel, bool waitForIndex) {
    const QString patient = name + u'\t' + tel;
    // An empty list counts as remembered too. With waitForIndex the rows are read again
    // regardless, so the answer does not rest on an earlier look.
    if (patient == patient_ && earlier_ && !waitForIndex)
        return *earlier_;
    // Without a telephone a namesake cannot be told from the patient.
    if (name.isEmpty() || tel.isEmpty() || (!waitForIndex && index_.isLoading()))
        return {};
    index_.refresh(db_);
    // The index narrows the rows down to the numbers that begin so; the rows
    // themselves say whether number and name are the slip's. A number still
    // being typed begins too many: the patient's visits wait for the rest of
    // it, or, at Save and Print, come from a look at every number.
    std::vector<qint64> candidates = index_.match(prescription_key::Tel, tel, MatchFrom::Start);
    // Up to 500 candidates are read one by one. With 501, a call that does not wait returns
    // nothing and remembers nothing, so the next call tries afresh; a waiting call instead keeps
    // only the numbers equal to tel.
    constexpr std::size_t kRowsReadAtMost = 500;
    if (candidates.size() > kRowsReadAtMost) {
        if (!waitForIndex)
            return {};
        candidates.clear();
        const PrescriptionIndex::ColumnView tels = index_.column(prescription_key::Tel);
        const std::vector<qint64> &ids = index_.ids();
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (!tels.isNull(i) && tels.text(i).compare(tel, Qt::CaseInsensitive) == 0)
                candidates.push_back(ids[i]);
    }
    QStringList found;
    Statement st = db_.prepare(QStringLiteral("select 姓名, 电话, 既往史 from cfb where 序号 = :key"));
    for (qint64 key : candidates) {
        st.reset();
        st.bind(QStringLiteral(":key"), key);
        if (!st.next() || st.value(0).toString() != name || st.value(1).toString() != tel)
            continue;
        const QString history = st.value(2).toString();
        // Only histories that mention 过敏 (allergy) count, and the same text from several visits is
        // kept once.
        if (history.contains(QStringLiteral("过敏")) && !found.contains(history))
            found << history;
    }
    patient_ = patient;
    earlier_ = found;
    return found;
}

QList<Caution> SlipCautions::check(const SlipText &slip, bool waitForIndex) {
    if (slip.prescription.trimmed().isEmpty())
        return {};
    // Later changes to drugs or rules are picked up only when reload() is called; check() itself
    // does not look for them.
    if (!checker_)
        reload();
    CautionInput input;
    input.prescription = slip.prescription;
    input.history = slip.history;
    input.sex = slip.sex;
    input.age = slip.age;
    input.symptoms = slip.symptoms;
    input.diagnosis = slip.diagnosis;
    input.earlierHistories = earlierHistories(slip.name.trimmed(), slip.tel.trimmed(), waitForIndex);
    return checker_->check(input);
}

QString cautionQuestionText(const QList<Caution> &cautions, const QString &action) {
    QStringList lines;
    for (const Caution &c : cautions) {
        if (!c.asks())
            continue;
        QString line = QStringLiteral("· ") + cautionText(c);
        if (!c.note.isEmpty())
            line += QStringLiteral("（") + c.note + QStringLiteral("）");
        lines << line;
    }
    return QStringLiteral("本处方有以下用药提醒：\n\n") + lines.join(u'\n') +
           QStringLiteral("\n\n请核对处方。确认无误要%1吗？").arg(action);
}

CautionAnswer askAboutCautions(QWidget *parent, Prompter &prompter, const QList<Caution> &cautions,
                               const QString &action) {
    if (!cautionsAsk(cautions))
        return CautionAnswer::NothingToAsk;
    Message question{QStringLiteral("提醒"), Icon::Warning, cautionQuestionText(cautions, action), Yes | No,
                     No};
    question.yesText = QStringLiteral("仍然") + action;
    question.noText = QStringLiteral("返回修改");
    // Any answer other than Yes sends the user back to the slip.
    return prompter.show(parent, question) == Yes ? CautionAnswer::GoOn : CautionAnswer::BackToEdit;
}

bool confirmPrintOverCautions(QWidget *parent, Prompter &prompter, Database &db,
                              const QList<Caution> &cautions, const QString &user, const Clock &clock,
                              const QString &machineNo) {
    const QString action = QStringLiteral("打印");
    switch (askAboutCautions(parent, prompter, cautions, action)) {
    case CautionAnswer::NothingToAsk:
        return true;
    case CautionAnswer::BackToEdit:
        return false;
    case CautionAnswer::GoOn:
        break;
    }
    // The record is written before true is returned, so if the insert throws, the print is not
    // approved.
    insertCautionOverride(db, overrideRecord(cautions, action, user, clock, machineNo));
    return true;
}

CautionOverrideRow overrideRecord(const QList<Caution> &cautions, const QString &action, const QString &user,
                                  const Clock &clock, const QString &machineNo, qint64 prescriptionKey) {
    CautionOverrideRow row;
    // A key of 0 or below leaves the field empty; 42 becomes "42".
    row.prescriptionKey = prescriptionKey > 0 ? QString::number(prescriptionKey) : QString();
    row.action = action;
    row.user = user;
    // One clock reading gives both date and time, so a call around midnight cannot pair the old
    // day with the new time.
    const QDateTime now = clock.now();
    row.date = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    row.time = now.time().toString(QStringLiteral("HH:mm:ss"));
    row.machineNo = machineNo.trimmed();
    QStringList lines;
    for (const Caution &c : cautions)
        if (c.asks())
            lines << cautionText(c);
    row.cautions = lines.join(u'\n');
    return row;
}

} // namespace qm
