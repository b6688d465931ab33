#include "desk/slip_saver.h"

#include "platform/database.h"
#include "pinyin/hzspell.h"
#include "app/permissions.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "desk/slip_text.h"

namespace qm {

namespace {

constexpr int kSavePermission = 2;

const QString kInsert = QStringLiteral(
    "insert into cfb (姓名, 拼音, 性别, 年龄, 电话, 住址, 日期, 时间, 诊断, 备注, 处方, 临床症状, 既往史, "
    "医生, 机号, 收费)"
    " values (:name, :initials, :sex, :age, :tel, :address, :date, :time, :diagnosis, :advice, :prescription,"
    " :symptoms, :history, :doctor, :machine, :fee)");

// Multi-line texts are stored with CR LF line breaks, as they always were.
QString withCrLf(const QString &text) {
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return lines;
}

} // namespace

QString missingPatientText() {
    return QStringLiteral("请检查姓名、性别、年龄、就诊日期、诊断等项，不能有空值。 ！");
}

QString missingPrescriptionText() {
    return QStringLiteral("请检查顾客用药情况，处方内容不能为空");
}

QString missingFeeText() {
    return QStringLiteral("请进行划价 ！");
}

QString missingDoctorText() {
    return QStringLiteral("请输入门诊医师 ！");
}

QString badFeeNumberText() {
    return QStringLiteral("划价内容不是有效的数字，请重新输入 ！");
}

std::optional<PrescriptionRow> rowFromSlip(const SlipText &slip, const QString &machineNo,
                                           const QString &time) {
    const std::optional<Money> fee = parseMoney(slip.fee.trimmed());
    if (!fee)
        return std::nullopt;
    PrescriptionRow row;
    row.name = slip.name.trimmed();
    row.initials = PyHeadOf(slip.name).trimmed();
    row.sex = slip.sex.trimmed();
    row.age = slip.age.trimmed();
    row.tel = slip.tel.trimmed();
    row.address = slip.address.trimmed();
    row.date = slip.date.trimmed();
    row.time = time;
    row.diagnosis = slip.diagnosis.trimmed();
    row.advice = withCrLf(slip.advice.trimmed());
    row.prescription = withCrLf(slip.prescription.trimmed());
    row.symptoms = slip.symptoms.trimmed();
    row.history = slip.history.trimmed();
    row.doctor = slip.doctor.trimmed();
    row.machineNo = machineNo.trimmed();
    row.fee = *fee;
    return row;
}

qint64 insertPrescription(Database &db, const PrescriptionRow &row) {
    db.exec(kInsert, {{QStringLiteral(":name"), row.name},
                      {QStringLiteral(":initials"), row.initials},
                      {QStringLiteral(":sex"), row.sex},
                      {QStringLiteral(":age"), row.age},
                      {QStringLiteral(":tel"), row.tel},
                      {QStringLiteral(":address"), row.address},
                      {QStringLiteral(":date"), row.date},
                      {QStringLiteral(":time"), row.time},
                      {QStringLiteral(":diagnosis"), row.diagnosis},
                      {QStringLiteral(":advice"), row.advice},
                      {QStringLiteral(":prescription"), row.prescription},
                      {QStringLiteral(":symptoms"), row.symptoms},
                      {QStringLiteral(":history"), row.history},
                      {QStringLiteral(":doctor"), row.doctor},
                      {QStringLiteral(":machine"), row.machineNo},
                      {QStringLiteral(":fee"), row.fee}});
    return db.lastInsertId();
}

SlipSaver::SlipSaver(Database &db, Prompter &prompter, Clock &clock)
    : SlipSaver(db, prompter, clock, [&db, &prompter](QWidget *parent, const QString &user, int number) {
          return checkPermission(db, prompter, parent, user, number);
      }) {}

SlipSaver::SlipSaver(Database &db, Prompter &prompter, Clock &clock, PermissionCheck check)
    : db_(db), prompter_(prompter), clock_(clock), check_(std::move(check)) {}

SaveOutcome SlipSaver::save(QWidget *parent, const SlipText &slip, const QString &machineNo,
                            const QString &userName) {
    if (!check_(parent, userName, kSavePermission))
        return SaveOutcome::Refused;

    // Emptiness is judged on the text as typed: blanks count as filled.
    const QString caption = QStringLiteral("提示");
    const struct {
        bool missing;
        QString text;
        SaveOutcome outcome;
    } checks[] = {
        {slip.name.isEmpty() || slip.sex.isEmpty() || slip.age.isEmpty() || slip.date.isEmpty() ||
             slip.diagnosis.isEmpty(),
         missingPatientText(), SaveOutcome::MissingPatient},
        {slip.prescription.isEmpty(), missingPrescriptionText(), SaveOutcome::MissingPrescription},
        {slip.fee.isEmpty(), missingFeeText(), SaveOutcome::MissingFee},
        {slip.doctor.isEmpty(), missingDoctorText(), SaveOutcome::MissingDoctor},
    };
    for (const auto &check : checks) {
        if (check.missing) {
            prompter_.notice(parent, caption, check.text);
            return check.outcome;
        }
    }

    const std::optional<PrescriptionRow> row = rowFromSlip(slip, machineNo, clock_.timeOfDay());
    if (!row) {
        prompter_.warn(parent, caption, badFeeNumberText());
        return SaveOutcome::BadFee;
    }
    try {
        insertPrescription(db_, *row);
    } catch (const DbError &e) {
        prompter_.show(parent, {caption, Icon::Critical, e.message(), Ok});
        return SaveOutcome::DbFailed;
    }
    return SaveOutcome::Saved;
}

} // namespace qm
