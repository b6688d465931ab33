#pragma once

#include <QList>
#include <QMainWindow>
#include <QStyle>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace qm {

class ReportViewer;
class SlipCautions;
struct Caution;
class Session;
class AbbreviationStrip;
class Keypad;
class SlipPanel;
class SourceTabs;
class TermPickList;

// Where a command of another window stands on the desk.
enum class DeskPlace { FileMenu, SettingsMenu, OptionsMenu, ToolBar };

// The prescription desk, the program's main window (object name TFrm_main).
// Its own commands are the slip's; the program adds those that open other windows.
class DeskWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit DeskWindow(Session &session, QWidget *parent = nullptr);
    ~DeskWindow() override;

    // The smallest size the slip and keypad stand in, unless the screen has
    // less room: on a small or scaled screen the desk may be made as small as
    // the screen's free area, its frame included, and the slip then scrolls.
    static constexpr QSize kSmallestSize{910, 732};
    static QSize smallestSizeWithin(const QSize &room);

    // Where Print shows the prepared slip; the print preview unless replaced.
    void setReportViewer(ReportViewer *viewer) { viewer_ = viewer; }
    ReportViewer &reportViewer() const { return *viewer_; }

    // Prepares the desk for the user who has logged in: caption, status bar,
    // the slip's title and doctor, the source lists.
    void openForUser();

    // Adds the command of another window at its place, after those added
    // before it there; newGroup puts a separator first. Gives its action
    // (named name), which the caller connects.
    QAction *addCommand(DeskPlace place, const QString &name, const QString &caption, const QString &hint,
                        bool newGroup = false, QStyle::StandardPixmap icon = QStyle::SP_CustomBase);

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

  protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The window's keys, seen before the focused control, which
    // still receives them.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The desk's own menu items and tool buttons; their object names are the commands they carry.
    QAction *newMenuItem_ = nullptr;   // NNew
    QAction *saveMenuItem_ = nullptr;  // NSave
    QAction *printMenuItem_ = nullptr; // NPrint
    QAction *exitMenuItem_ = nullptr;  // NExit
    QAction *aboutMenuItem_ = nullptr; // NAbout
    QAction *webMenuItem_ = nullptr;   // NWeb
    QAction *newTool_ = nullptr;       // BtnNew
    QAction *saveTool_ = nullptr;      // BtnSave
    QAction *printTool_ = nullptr;     // BtnPrint
    QAction *exitTool_ = nullptr;      // BtnExit

    void wireCommands();
    void wireCautionLine();
    // The caution check of the slip as it stands; nothing when the rules cannot be read.
    QList<Caution> slipCautions(bool waitForIndex);
    void showCautions();
    void showOptions();
    void openNewSlip();

    void buildMenus();
    void buildToolBar();
    void putOnToolBar(QAction *action, QStyle::StandardPixmap icon, QAction *before);
    void buildStatusBar();
    void buildBody();
    QWidget *buildAidsBar();
    void setSlipOpen(bool open);
    bool handleAltS(QEvent *event);
    void fitToScreen();

    Session &session_;
    bool sessionStarted_ = false;
    bool exitConfirmed_ = false;
    bool followsScreen_ = false;

    QMenu *fileMenu_ = nullptr;
    QAction *fileEnd_ = nullptr; // the separator above Exit
    QMenu *settingsMenu_ = nullptr;
    QMenu *optionsMenu_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    SourceTabs *pg1_ = nullptr;
    SlipPanel *slip_ = nullptr;
    QWidget *shadow_ = nullptr;
    TermPickList *pnList_ = nullptr;
    AbbreviationStrip *strip_ = nullptr;
    Keypad *keypad_ = nullptr;
    QLabel *status_[3] = {};
    std::unique_ptr<ReportViewer> preview_;
    std::unique_ptr<SlipCautions> cautions_;
    ReportViewer *viewer_ = nullptr;
};

} // namespace qm
