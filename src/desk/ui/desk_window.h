#pragma once

#include "store/permission.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace qm {

class ReportViewer;
class Session;
class AbbreviationStrip;
class Keypad;
class SlipPanel;
class SourceTabs;
class TermPickList;

// The prescription desk, the program's main window (object name TFrm_main).
class DeskWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit DeskWindow(Session &session, QWidget *parent = nullptr);
    ~DeskWindow() override;

    // Where Print shows the prepared slip; the print preview unless replaced.
    void setReportViewer(ReportViewer *viewer) { viewer_ = viewer; }

    // Reads the options row, runs the login and, when it succeeds, prepares the
    // desk for the user. False means the program ends. Database errors are
    // shown in the engine's words and also end it.
    bool startSession();

    // The logged-in user (Op, Bm) and the options the desk shows.
    const QString &userName() const;
    const QString &userNumber() const;
    const QString &machineNo() const;
    const QString &templateSetting() const;
    const QString &clinicName() const;

    SlipPanel *slip() const { return slip_; }
    SourceTabs *sourceTabs() const { return pg1_; }
    TermPickList *pickList() const { return pnList_; }
    QWidget *slipShadow() const { return shadow_; }
    AbbreviationStrip *abbreviations() const { return strip_; }
    Keypad *keypad() const { return keypad_; }
    QLabel *statusPanel(int index) const { return status_[index]; }

    // Menu items and tool buttons, named as the commands they carry.
    QAction *NNew, *NSave, *NPrint, *NCfgl, *NTj, *NExit;
    QAction *Nypb, *Ndzb, *Nyfb, *NZdb, *NYzb, *NJws, *NLczzb, *NJBSet, *NManager;
    QAction *Ndatabf, *NDataHf, *NDataYS, *NDrYp, *NDrCf;
    QAction *NAbout, *NWeb;
    QAction *BtnNew, *BtnSave, *BtnPrint, *BtnLock, *BtnExit;

    // New: asks its permission, then opens a cleared slip.
    void newSlip();
    void saveSlip();
    void printSlip();
    void showAbout();
    void openWebSite();
    void exitProgram();
    // Ends the program without the exit question, which was asked already
    // (the screen lock's 退出系统).
    void exitWithoutAsking();

    // The permission a command asks for before it runs, if any.
    std::optional<Permission> permissionOf(QAction *command) const;

  protected:
    void closeEvent(QCloseEvent *event) override;
    // The window's keys, seen before the focused control, which
    // still receives them.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // One desk command: the action that carries it (menu item or tool
    // button), the permission asked first, and what it does when allowed. A
    // command without anything to do stays visible but cannot be chosen.
    struct Command {
        QAction *action;
        std::optional<Permission> permission;
        std::function<void()> run;
    };
    void wireCommands();
    void runCommand(const Command &command);
    void showOptions();
    void openNewSlip();

    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildBody();
    QWidget *buildAidsBar();
    void setSlipOpen(bool open);
    bool handleAltS(QEvent *event);

    Session &session_;
    std::vector<Command> commands_;
    bool sessionStarted_ = false;
    bool exitConfirmed_ = false;

    QMenu *settingsMenu_ = nullptr;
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
