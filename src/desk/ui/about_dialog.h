#pragma once

#include <QDialog>

namespace qm {

// "关于软件": the banner, the version line and the maker; closed with its close box.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget *parent = nullptr);
};

} // namespace qm
