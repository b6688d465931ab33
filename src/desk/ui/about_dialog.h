#pragma once

#include <QDialog>

namespace qm {

// "关于软件": the banner, the version line and the maker, and where the program
// folder is (what a clinic's helper asks first); closed with its close box.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(const QString &programFolder, QWidget *parent = nullptr);
};

} // namespace qm
