#pragma once

#include "app/options.h"
#include "platform/services.h"
#include "app/users.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLabel;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace qm {

class Database;
class ReportViewer;
class AbbreviationStrip;
class Keypad;
class SlipPanel;
class SourceTabs;
class TermPickList;

// TFrm_main: the prescription desk, the program's main window.
class DeskWindow : public QMainWindow {
    Q_OBJECT
  public:
    DeskWindow(Database &db, Services services, QWidget *parent = nullptr);
    ~DeskWindow() override;

    // Where Print shows the prepared slip; the print preview unless replaced.
    void setReportViewer(ReportViewer *viewer) { viewer_ = viewer; }

    // Reads the options row, runs the login and, when it succeeds, prepares the
    // desk for the user. False means the program ends. Database errors are
    // shown in the engine's words and also end it.
    bool startSession();

    // The hidden fields of the desk.
    const QString &Op() const { return user_.name; }
    const QString &Bm() const { return user_.number; }
    const QString &JqBh() const { return options_.machineNo; }
    const QString &Pf1() const { return options_.templatePath; }
    const QString &clinicName() const { return options_.clinicName; }

    SlipPanel *slip() const { return slip_; }
    SourceTabs *Pg1() const { return pg1_; }
    TermPickList *PnList() const { return pnList_; }
    QWidget *slipShadow() const { return shadow_; }
    AbbreviationStrip *abbreviations() const { return strip_; }
    Keypad *keypad() const { return keypad_; }
    QLabel *statusPanel(int index) const { return status_[index]; }

    // Menu items and tool buttons, named as the commands they carry.
    QAction *NNew, *NSave, *NPrint, *NCfgl, *NExit;
    QAction *Nypb, *Ndzb, *Nyfb, *NZdb, *NYzb, *NJws, *NLczzb, *NJBSet, *NManager;
    QAction *Ndatabf, *NDataHf, *NDataYS, *NDrYp, *NDrCf;
    QAction *NAbout, *NWeb;
    QAction *BtnNew, *BtnSave, *BtnPrint, *BtnLock, *BtnExit;

    void NnewClick();
    void NSaveClick();
    void NPrintClick();
    void NAboutClick();
    void NWebClick();
    void NExitClick();

  protected:
    void closeEvent(QCloseEvent *event) override;
    // FormKeyDown: the window's keys, seen before the focused control, which
    // still receives them.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildBody();
    QWidget *buildAidsBar();
    void setSlipOpen(bool open);

    Database &db_;
    Services services_;
    Options options_;
    LoggedInUser user_;
    bool sessionStarted_ = false;

    SourceTabs *pg1_ = nullptr;
    SlipPanel *slip_ = nullptr;
    QWidget *shadow_ = nullptr;
    TermPickList *pnList_ = nullptr;
    AbbreviationStrip *strip_ = nullptr;
    Keypad *keypad_ = nullptr;
    QLabel *status_[3] = {};
    std::unique_ptr<ReportViewer> preview_;
    ReportViewer *viewer_ = nullptr;
};

} // namespace qm
