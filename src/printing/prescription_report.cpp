/*
 * Takes one prescription from its values to a print preview. The template path comes from the
 * setting or a default, the values go into the report as named variables, and slipPrintingFor
 * gathers this computer's calibration, archive and clock. showPrescriptionReport joins these: it
 * checks and loads the template, sets the variables, attaches the archive step and only then opens
 * the viewer. Each failure on the way shows a message and returns before the preview.
 */
#include "printing/prescription_report.h"

#include "platform/money.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "printing/print_settings.h"
#include "report/report.h"
#include "report/report_viewer.h"

#include <QFileInfo>

namespace qm {

namespace {

const QString kCaption = QStringLiteral("提示");

} // namespace

QString prescriptionTemplatePath(const QString &setting, const QString &defaultPath) {
    return setting.isEmpty() ? defaultPath : setting;
}

QString missingTemplateText() {
    return QStringLiteral("打印模板文件<xycf.rmf>不存在，请联系软件作者！");
}

QString badFeeText(const QString &fee) {
    return QStringLiteral("划价内容“%1”不是有效的金额，请改正后再打印！").arg(fee);
}

bool setPrescriptionVariables(Report &report, const PrescriptionValues &v) {
    report.setVariable(QStringLiteral("bt"), v.title);
    report.setVariable(QStringLiteral("name"), v.name);
    report.setVariable(QStringLiteral("sex"), v.sex);
    report.setVariable(QStringLiteral("old"), v.age);
    report.setVariable(QStringLiteral("cfdate"), v.date);
    report.setVariable(QStringLiteral("bzlx"), v.diagnosis);
    report.setVariable(QStringLiteral("bz"), v.advice);
    report.setVariable(QStringLiteral("address"), v.address);
    report.setVariable(QStringLiteral("doctor"), v.doctor);
    const auto fee = parseMoney(v.fee);
    // On false the nine variables above stay set while hjje and cf are not, so the report must not
    // be shown then.
    if (!fee)
        return false;
    report.setVariable(QStringLiteral("hjje"), formatMoney(*fee));
    report.setVariable(QStringLiteral("cf"), v.prescription);
    return true;
}

SlipPrinting slipPrintingFor(const ProgramFolder &folder, Clock &clock, QString number,
                             std::function<void(const QString &)> say) {
    const PrintSettings settings = readPrintSettings(folder);
    SlipPrinting printing;
    printing.calibration = settings.calibration;
    if (settings.keepArchive)
        printing.archive.emplace(folder.printArchiveDir());
    // Only the address is kept, so the clock must outlive the returned value.
    printing.clock = &clock;
    printing.number = std::move(number);
    printing.say = std::move(say);
    return printing;
}

PrintOutcome showPrescriptionReport(QWidget *parent, Prompter &prompter, ReportViewer &viewer,
                                    const QString &templatePath, const PrescriptionValues &values,
                                    const SlipPrinting &printing) {
    // A folder at this path also counts as missing, since isFile() is false for it.
    if (!QFileInfo(templatePath).isFile()) {
        prompter.notice(parent, kCaption, missingTemplateText(), Icon::Critical);
        return PrintOutcome::MissingTemplate;
    }
    Report report;
    if (!report.load(templatePath)) {
        prompter.notice(parent, kCaption, report.error().message(), Icon::Critical);
        return PrintOutcome::BadTemplate;
    }
    if (!setPrescriptionVariables(report, values)) {
        prompter.warn(parent, kCaption, badFeeText(values.fee));
        return PrintOutcome::BadFee;
    }
    report.setCalibration(printing.calibration);
    // A default SlipPrinting has neither archive nor clock, so a caller that passes none gets no
    // copies.
    if (printing.archive && printing.clock) {
        // The callback holds report and printing by reference and must not be called once this
        // function has returned; only the name is copied. It has to be set before show(), or
        // prints made from the preview would leave no copy. An empty path from keep() means
        // failure.
        report.setWhenPrinted([&report, &printing, name = values.name](const QPageLayout &layout) {
            QString reason;
            const QString kept =
                printing.archive->keep(report, layout, printing.clock->now(), printing.number, name, &reason);
            if (kept.isEmpty() && printing.say)
                printing.say(archiveFailedText(reason));
        });
    }
    viewer.show(parent, report);
    return PrintOutcome::Shown;
}

} // namespace qm
