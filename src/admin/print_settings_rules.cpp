/*
 * Reads and writes the print settings in the session's program folder and builds the test page
 * from the slip template. When save or showTestPage fails, the user has already been told through
 * the prompter, so a caller acts on the false without a message of its own.
 */
#include "admin/print_settings_rules.h"

#include "app/session.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "printing/prescription_report.h"
#include "printing/print_test_page.h"
#include "report/report.h"
#include "report/report_viewer.h"

#include <QFileInfo>

namespace qm {

namespace {

const QString kCaption = QStringLiteral("提示");

} // namespace

QString printSettingsSavedText() {
    return QStringLiteral("打印设置保存成功 ！");
}

PrintSettings PrintSettingsRules::load() const {
    return readPrintSettings(session_.folder());
}

bool PrintSettingsRules::save(QWidget *parent, const PrintSettings &settings) {
    QString error;
    if (!writePrintSettings(session_.folder(), settings, &error)) {
        session_.prompter().notice(parent, kCaption, QStringLiteral("打印设置未能保存：%1").arg(error),
                                   Icon::Critical);
        return false;
    }
    session_.prompter().notice(parent, kCaption, printSettingsSavedText());
    return true;
}

bool PrintSettingsRules::showTestPage(QWidget *parent, const PrintCalibration &calibration) {
    const QString path =
        prescriptionTemplatePath(session_.options().templatePath, session_.folder().defaultTemplatePath());
    // Tested apart from loading so that a missing file gets its own message; a folder of that name
    // or an empty path counts as missing too.
    if (!QFileInfo(path).isFile()) {
        session_.prompter().notice(parent, kCaption, missingTemplateText(), Icon::Critical);
        return false;
    }
    // slip only lends its template to printTestPage; the report shown is page, which alone gets
    // the calibration.
    Report slip;
    if (!slip.load(path)) {
        session_.prompter().notice(parent, kCaption, slip.error().message(), Icon::Critical);
        return false;
    }
    Report page;
    page.setTemplate(printTestPage(slip.reportTemplate()));
    page.setCalibration(calibration);
    viewer_.show(parent, page);
    return true;
}

} // namespace qm
