#pragma once

#include "app/app_paths.h"
#include "printing/prescription_report.h"

#include <QString>

#include <functional>

class QWidget;

namespace qm {

class Database;
class Prompter;
class ReportViewer;
struct SlipText;

// The desk's Print command (NPrintClick): checks, then the slip through the
// print template into the preview. It reads the slip only and writes nothing.
class PrintCommand {
  public:
    // Asks whether the user holds a permission, showing the refusal when not.
    using PermissionCheck = std::function<bool(QWidget *parent, const QString &userName, int number)>;

    // Permissions are read from db through checkPermission. The default
    // template is Report/xycf.rmf in the program folder.
    PrintCommand(Database &db, Prompter &prompter, ReportViewer &viewer,
                 QString defaultTemplate = defaultTemplatePath());
    PrintCommand(PermissionCheck check, Prompter &prompter, ReportViewer &viewer,
                 QString defaultTemplate = defaultTemplatePath());

    // slipOpen: whether the slip panel is shown. templateSetting: the options
    // row's print template path as the desk read it (may be empty).
    PrintOutcome run(QWidget *parent, const SlipText &slip, bool slipOpen, const QString &templateSetting,
                     const QString &userName);

  private:
    PermissionCheck check_;
    Prompter &prompter_;
    ReportViewer &viewer_;
    QString defaultTemplate_;
};

// "请单击<新建>按钮…" and "请将姓名、性别…", as the desk shows them.
QString slipClosedText();
QString incompleteSlipText();

} // namespace qm
