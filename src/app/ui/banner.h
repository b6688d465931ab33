#pragma once

#include <QWidget>

namespace qm {

// The blue banner with the product name, shared by the login and about boxes.
class Banner : public QWidget {
    Q_OBJECT
  public:
    explicit Banner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {420, 96}; }

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// The maker, as shown in the status bar, the login and the about box.
QString makerText();
QString makerHomePage();

} // namespace qm
