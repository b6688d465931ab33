/*
 * Decides whether the slip on the desk may be printed and, if so, hands its values and a template
 * to the report preview. run() takes the checks in a fixed order: open slip, permission, filled
 * fields, then the optional question set with setGoOnCheck. It returns at the first that fails, so
 * the question comes only for a slip that has passed the rest. The outcome of the preview step is
 * returned unchanged.
 */
#include "desk/print_command.h"

#include "app/permission_check.h"
#include "desk/slip_text.h"
#include "platform/prompter.h"

namespace qm {

namespace {

// The values are matched by position, so this order has to follow the member order of
// PrescriptionValues.
PrescriptionValues valuesFromSlip(const SlipText &slip) {
    return {slip.title,  slip.name,    slip.sex,    slip.age, slip.date,        slip.diagnosis,
            slip.advice, slip.address, slip.doctor, slip.fee, slip.prescription};
}

} // namespace

QString slipClosedText() {
    return QStringLiteral("请单击<新建>按钮，打开处方笺再进行打印！");
}

QString incompleteSlipText() {
    return QStringLiteral("请将姓名、性别、年龄、诊断、处方内容及划价内容输入完整，再进行打印！");
}

PrintCommand::PrintCommand(PermissionGate &gate, Prompter &prompter, ReportViewer &viewer,
                           QString defaultTemplate)
    : gate_(gate), prompter_(prompter), viewer_(viewer), defaultTemplate_(std::move(defaultTemplate)) {}

PrintOutcome PrintCommand::run(QWidget *parent, const SlipText &slip, bool slipOpen,
                               const QString &templateSetting, const SlipPrinting &printing) {
    const QString caption = QStringLiteral("提示");
    if (!slipOpen) {
        prompter_.notice(parent, caption, slipClosedText());
        return PrintOutcome::SlipClosed;
    }
    if (!gate_.allows(parent, Permission::PrintSlip))
        return PrintOutcome::Refused;
    // Blank-only fields pass: the test is for no text at all.
    for (const QString *field :
         {&slip.name, &slip.sex, &slip.prescription, &slip.fee, &slip.age, &slip.diagnosis}) {
        if (field->isEmpty()) {
            prompter_.notice(parent, caption, incompleteSlipText());
            return PrintOutcome::Incomplete;
        }
    }
    // With no check set, printing goes on.
    if (goOn_ && !goOn_(parent))
        return PrintOutcome::BackToEdit;
    return showPrescriptionReport(parent, prompter_, viewer_,
                                  prescriptionTemplatePath(templateSetting, defaultTemplate_),
                                  valuesFromSlip(slip), printing);
}

} // namespace qm
