#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

namespace qm {

class FileChooser;
class ProgramFolder;
class Prompter;

// The first start in a folder without data.mdb (object name FirstStartWindow):
// a new clinic, or the old program's database brought across. Accepted once
// the folder has its database; rejected when the user leaves.
class FirstStartWindow : public QDialog {
    Q_OBJECT
  public:
    FirstStartWindow(const ProgramFolder &folder, Prompter &prompter, FileChooser &files,
                     QWidget *parent = nullptr);

  private:
    QWidget *choicePage();
    QWidget *newClinicPage();
    QWidget *oldDatabasePage();
    void makeNewClinic();
    void chooseOldDatabase();
    void bringAcross();

    const ProgramFolder &folder_;
    Prompter &prompter_;
    FileChooser &files_;
    QStackedWidget *pages_;
    QLineEdit *clinicNameBox_ = nullptr;
    QLineEdit *passwordBox_ = nullptr;
    QLineEdit *repeatedBox_ = nullptr;
    QLineEdit *oldPathBox_ = nullptr;
    QLabel *progressLabel_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
};

} // namespace qm
