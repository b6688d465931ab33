/*
 * Opens the slip template for design, previews it with sample values and writes it back. The path
 * comes from the session's options, while saveAs may store a new path in the database only, so
 * templatePath keeps giving the old one during this run. save first copies the existing file to a
 * backup, whereas saveAs writes straight to the chosen file. Failures are shown here, and the
 * return value tells the caller whether a file was written.
 */
#include "admin/template_designer_rules.h"

#include "app/session.h"
#include "platform/atomic_file.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "printing/prescription_report.h"
#include "printing/print_settings.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "store/options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm {

namespace {

const QString kCaption = QStringLiteral("提示");

// For paths in messages only; file calls keep the path as Qt gives it.
QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// The keys are the variable names a template refers to, and preview lists the same eleven. Only
// the title has a stand-by text when empty; an empty doctor stays empty.
QHash<QString, QString> sampleSlipValues(const QString &title, const QString &today, const QString &doctor) {
    return {{QStringLiteral("bt"), title.isEmpty() ? QStringLiteral("XX诊所处方打印笺") : title},
            {QStringLiteral("name"), QStringLiteral("张三")},
            {QStringLiteral("sex"), QStringLiteral("男")},
            {QStringLiteral("old"), QStringLiteral("45岁")},
            {QStringLiteral("cfdate"), today},
            {QStringLiteral("bzlx"), QStringLiteral("风寒感冒")},
            {QStringLiteral("bz"), QStringLiteral("多饮温水，忌生冷")},
            {QStringLiteral("address"), QStringLiteral("河西路8号")},
            {QStringLiteral("doctor"), doctor},
            {QStringLiteral("hjje"), QStringLiteral("￥12.50")},
            {QStringLiteral("cf"), QStringLiteral("麻黄 6g\n桂枝 9g\n杏仁 9g\n炙甘草 3g")}};
}

QString TemplateDesignerRules::templatePath() const {
    return prescriptionTemplatePath(session_.options().templatePath, session_.folder().defaultTemplatePath());
}

std::optional<TemplateDesign> TemplateDesignerRules::open(QWidget *parent) const {
    const QString path = templatePath();
    // Checked before loading so that a missing file is told apart from one that cannot be read as
    // a template.
    if (!QFileInfo(path).isFile()) {
        session_.prompter().notice(parent, kCaption, missingTemplateText(), Icon::Critical);
        return std::nullopt;
    }
    TemplateError error;
    auto design = TemplateDesign::load(path, &error);
    if (!design)
        session_.prompter().notice(parent, kCaption, error.message(), Icon::Critical);
    // Still empty after a failed load, which the caller must test before using it.
    return design;
}

void TemplateDesignerRules::preview(QWidget *parent, const TemplateDesign &design) {
    Report report;
    report.setTemplate(design.reportTemplate());
    const auto values =
        sampleSlipValues(session_.options().title, session_.clock().today(), session_.user().name);
    // Must match the keys of sampleSlipValues: a key added only there never reaches the report,
    // and a name added only here is set to an empty text.
    for (const char *name :
         {"bt", "name", "sex", "old", "cfdate", "bzlx", "bz", "address", "doctor", "hjje", "cf"})
        report.setVariable(QString::fromLatin1(name), values.value(QString::fromLatin1(name)));
    // Read from the stored settings at each preview, so a calibration saved since the last one
    // takes effect.
    report.setCalibration(readPrintSettings(session_.folder()).calibration);
    viewer_.show(parent, report);
}

bool TemplateDesignerRules::save(QWidget *parent, const TemplateDesign &design, const QString &path) {
    QString error;
    // A path with no file yet skips the backup and goes straight to the write.
    if (QFile old(path); old.exists()) {
        // The previous template stays at hand, whole, before the new one
        // replaces it; closed first, as Windows replaces no file held open.
        const bool read = old.open(QIODevice::ReadOnly);
        const QByteArray previous = read ? old.readAll() : QByteArray();
        const QString readError = old.errorString();
        old.close();
        // The backup name is added to the full name, so xycf.rmf gives xycf.rmf.bak, and each save
        // replaces the backup of the one before. If the open failed, the write is not tried and
        // error stays empty, which is why the message falls back to readError.
        if (!read || !replaceFileAtomically(path + QStringLiteral(".bak"), previous, &error)) {
            session_.prompter().notice(
                parent, kCaption,
                QStringLiteral("无法保留原模板<%1>：%2，模板没有保存。")
                    .arg(native(path + QStringLiteral(".bak")), error.isEmpty() ? readError : error),
                Icon::Critical);
            return false;
        }
    }
    // Reached only once the old text is in the backup, or when there was none to keep.
    if (!replaceFileAtomically(path, design.text().toUtf8(), &error)) {
        session_.prompter().notice(parent, kCaption,
                                   QStringLiteral("打印模板<%1>未能保存：%2").arg(native(path), error),
                                   Icon::Critical);
        return false;
    }
    session_.prompter().notice(parent, kCaption, QStringLiteral("打印模板已保存 ！"));
    return true;
}

std::optional<QString> TemplateDesignerRules::saveAs(QWidget *parent, const TemplateDesign &design) {
    QString path = session_.services().files->saveFile(parent, QStringLiteral("另存为打印模板"),
                                                       QFileInfo(templatePath()).absolutePath(),
                                                       QStringLiteral("处方笺打印模板(*.rmf)"));
    // An empty path means the user cancelled, which needs no message.
    if (path.isEmpty())
        return std::nullopt;
    // Only a name without a suffix is completed: xycf becomes xycf.rmf, while xycf.txt is left
    // alone.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rmf");
    QString error;
    if (!replaceFileAtomically(path, design.text().toUtf8(), &error)) {
        session_.prompter().notice(parent, kCaption,
                                   QStringLiteral("打印模板<%1>未能保存：%2").arg(native(path), error),
                                   Icon::Critical);
        return std::nullopt;
    }
    // Made absolute because it may be stored as the setting, where a relative path would depend on
    // the working folder of a later start.
    const QString full = QFileInfo(path).absoluteFilePath();
    // Declining still returns the path, since the file has been written.
    if (!session_.prompter().ask(
            parent, QStringLiteral("询问"),
            QStringLiteral("打印模板已另存为<%1>。\n要把它设为处方笺打印模板吗？").arg(native(full))))
        return full;
    try {
        // Read afresh so that only the template path changes and the other stored settings are
        // written back as they were.
        Options options = readOptions(session_.db());
        options.templatePath = full;
        writeOptions(session_.db(), options);
        session_.prompter().notice(parent, kCaption,
                                   QStringLiteral("已设为处方笺打印模板，下次启动程序后使用。"));
    } catch (const DbError &e) {
        // The file is already on disk, so a database error is shown but the path is still returned
        // below.
        session_.prompter().show(parent, {kCaption, Icon::Critical, e.explained(), Ok});
    }
    return full;
}

} // namespace qm
