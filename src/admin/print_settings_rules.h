#pragma once

#include "printing/print_settings.h"

class QWidget;

namespace qm {

class ReportViewer;
class Session;

// 打印设置's rules, apart from its window: this computer's calibration and
// print archive switch, kept in its quenmori.ini, and the test page.
class PrintSettingsRules {
  public:
    PrintSettingsRules(Session &session, ReportViewer &viewer) : session_(session), viewer_(viewer) {}

    PrintSettings load() const;
    // Stores the settings and says so, or says why they could not be stored.
    bool save(QWidget *parent, const PrintSettings &settings);
    // The test page of the slip template in use, with the calibration being
    // tried (not yet saved), shown in the preview a slip goes through. False,
    // said, when the template is missing or cannot be read.
    bool showTestPage(QWidget *parent, const PrintCalibration &calibration);

  private:
    Session &session_;
    ReportViewer &viewer_;
};

QString printSettingsSavedText();

} // namespace qm
