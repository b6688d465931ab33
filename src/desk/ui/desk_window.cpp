/*
 * Builds the main window and runs its commands. The constructor creates the widgets, then
 * openForUser fills in the title, doctor and lists; until then, news of others' changes or of a
 * replaced database is ignored. A slip counts as open while it is shown, which setSlipOpen
 * controls. Edits reach the caution line through showCautions, while Save and Print check again
 * with the prescription index brought up to date and pass the result on to SlipSaver or to Print's
 * question. Their outcome decides where the focus goes. Function keys and Alt+S arrive through an
 * event filter on the whole application.
 */
#include "desk/ui/desk_window.h"

#include "app/session.h"
#include "app/ui/banner.h"
#include "desk/print_command.h"
#include "desk/slip_cautions.h"
#include "desk/slip_saver.h"
#include "desk/ui/about_dialog.h"
#include "desk/ui/editing_aids.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "desk/ui/term_pick_list.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "platform/ui/busy_cursor.h"
#include "report/ui/print_preview_door.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace qm {

namespace {

// The object name is set from `name` so that the command can be found by it. Without a hint, Qt
// derives the tool tip from the caption, which putOnToolBar relies on to tell the two cases apart.
QAction *makeAction(QObject *owner, const char *name, const QString &text, const QString &hint = {}) {
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    // Hints are tool tips: a status tip would blank the status bar's panels.
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

// A tool button whose command has no hint shows none: Qt would show the
// caption again as its tool tip.
class NoToolTip : public QObject {
  public:
    using QObject::QObject;
    // Returning true swallows the tool tip event; all others pass on to the button.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ToolTip; }
};

} // namespace

// The order of the build steps matters. buildBody ends by closing the slip, which disables the
// save actions, so buildMenus and buildToolBar must have made them by then; wireCommands needs
// them too.
DeskWindow::DeskWindow(Session &session, QWidget *parent) : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("TFrm_main"));
    setMinimumSize(kSmallestSize);
    buildMenus();
    buildToolBar();
    buildBody();
    buildStatusBar();
    wireCommands();
    fitToScreen();
    // Key events go to the widget that has the focus, not to the window, so the filter sits on the
    // application and eventFilter picks out the keys of this window.
    qApp->installEventFilter(this);
    const Services &services = session_.services();
    preview_ = makePrintPreview(*services.prompter, *services.files, services.dialogs);
    viewer_ = preview_.get();
    connect(&session_, &Session::optionsChanged, this, &DeskWindow::showOptions);
    // Another computer's new slip title shows only while no slip is being
    // written; its doctor never replaces the one on this desk.
    connect(&session_, &Session::othersChangedOptions, this, [this](const Options &stored) {
        if (sessionStarted_ && !slip_->isOpen())
            slip_->title()->setText(stored.title);
    });
    // After a restore or a renumbering the lists must never show keys that
    // no longer exist.
    connect(&session_, &Session::databaseReplaced, this, [this] {
        // Before openForUser no list has been filled, and its listAll will read the new database
        // anyway.
        if (sessionStarted_)
            pg1_->forgetAndListAll();
    });
    connect(&session_, &Session::othersWrote, this, [this] {
        if (sessionStarted_)
            pg1_->followOthersWrites();
    });
    // Made before wireCautionLine connects the fields, because a change in an open slip uses it at
    // once.
    cautions_ = std::make_unique<SlipCautions>(session_.db(), session_.prescriptionIndex());
    wireCautionLine();
}

void DeskWindow::wireCautionLine() {
    const auto check = [this] { showCautions(); };
    connect(slip_->prescription(), &QTextEdit::textChanged, this, check);
    // textChanged also fires when a pick list or a source tab sets a field from code, so copied
    // data is checked like typed data.
    for (QLineEdit *field : {slip_->patientName(), slip_->age(), slip_->phone(), slip_->symptoms(),
                             slip_->history(), slip_->diagnosis()})
        connect(field, &QLineEdit::textChanged, this, check);
    connect(slip_->sex(), &QComboBox::currentTextChanged, this, check);
}

// A failed check gives an empty list, the same result as a slip on which nothing was found. The
// error goes to the log and not to the user, since this also runs while typing.
QList<Caution> DeskWindow::slipCautions(bool waitForIndex) {
    try {
        return cautions_->check(slip_->text(), waitForIndex);
    } catch (const DbError &e) {
        // The check never stands in the way of a slip: without its rules
        // the slip is written as it always was.
        qWarning("caution check: %s", qUtf8Printable(e.message()));
        return {};
    }
}

// Runs on each change of a watched field, so it passes false: an index still being read is skipped
// instead of holding up the typing. Changes to a closed slip are ignored.
void DeskWindow::showCautions() {
    if (!slip_->isOpen())
        return;
    slip_->setCautionLine(cautionLine(slipCautions(false)));
}

DeskWindow::~DeskWindow() = default;

void DeskWindow::buildMenus() {
    newMenuItem_ = makeAction(this, "NNew", QStringLiteral("新建(&N)"), QStringLiteral("新建处方"));
    saveMenuItem_ = makeAction(this, "NSave", QStringLiteral("保存(&S)"), QStringLiteral("保存处方"));
    // The shortcut is set on the menu item and not on the tool button's action as well: Qt treats
    // one shortcut on two enabled actions as ambiguous and triggers neither.
    saveMenuItem_->setShortcut(QKeySequence::Save);
    printMenuItem_ = makeAction(this, "NPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印当前处方"));
    exitMenuItem_ = makeAction(this, "NExit", QStringLiteral("退出(&X)"), QStringLiteral("退出系统"));
    fileMenu_ = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    // Qt menus do not show their actions' tool tips unless told to.
    fileMenu_->setToolTipsVisible(true);
    fileMenu_->addActions({newMenuItem_, saveMenuItem_, printMenuItem_});
    // addCommand inserts before this separator, which keeps the exit item last in the menu however
    // many commands are added.
    fileEnd_ = fileMenu_->addSeparator();
    fileMenu_->addAction(exitMenuItem_);

    // Filled by the windows the program adds.
    settingsMenu_ = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    settingsMenu_->setToolTipsVisible(true);
    optionsMenu_ = menuBar()->addMenu(QStringLiteral("选项(&O)"));
    optionsMenu_->setToolTipsVisible(true);

    aboutMenuItem_ = makeAction(this, "NAbout", QStringLiteral("关于软件"));
    webMenuItem_ = makeAction(this, "NWeb", QStringLiteral("访问网站"));
    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setToolTipsVisible(true);
    help->addActions({aboutMenuItem_, webMenuItem_});
}

void DeskWindow::buildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("ToolBar1"));
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newTool_ = makeAction(this, "BtnNew", QStringLiteral("新建(&N)"), QStringLiteral("新建一个处方"));
    saveTool_ = makeAction(this, "BtnSave", QStringLiteral("保存(&S)"), QStringLiteral("保存当前处方"));
    printTool_ = makeAction(this, "BtnPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印当前处方"));
    exitTool_ = makeAction(this, "BtnExit", QStringLiteral("退出(&X)"), QStringLiteral("退出当前程序"));
    putOnToolBar(newTool_, QStyle::SP_FileIcon, nullptr);
    putOnToolBar(saveTool_, QStyle::SP_DialogSaveButton, nullptr);
    putOnToolBar(printTool_, QStyle::SP_FileDialogDetailedView, nullptr);
    putOnToolBar(exitTool_, QStyle::SP_DialogCloseButton, nullptr);
}

// A null `before` appends the action at the end. SP_CustomBase stands for "no icon".
void DeskWindow::putOnToolBar(QAction *action, QStyle::StandardPixmap icon, QAction *before) {
    if (icon != QStyle::SP_CustomBase)
        action->setIcon(style()->standardIcon(icon));
    // A tool button shows the icon text, which by default drops the
    // underlined letter that Alt reaches it by.
    action->setIconText(action->text());
    // Without a hint the tool tip is the caption less its "&", so "保存(&S)" gives "保存(S)" on both
    // sides and the button counts as not hinted. This must come after setIconText, whose text it
    // compares.
    const bool hinted = action->toolTip() != action->iconText().remove(QLatin1Char('&'));
    toolBar_->insertAction(before, action);
    if (QWidget *w = toolBar_->widgetForAction(action)) {
        w->setFixedSize(97, 38);
        // The filter is a child of the button and goes away with it.
        if (!hinted)
            w->installEventFilter(new NoToolTip(w));
    }
}

// Adds a command from outside the desk and returns its action with nothing connected yet.
// `newGroup` puts a separator before it in a menu and has no effect on the tool bar; `icon` is
// used on the tool bar alone.
QAction *DeskWindow::addCommand(DeskPlace place, const QString &name, const QString &caption,
                                const QString &hint, bool newGroup, QStyle::StandardPixmap icon) {
    QAction *action = makeAction(this, name.toLatin1().constData(), caption, hint);
    switch (place) {
    case DeskPlace::FileMenu:
        if (newGroup)
            fileMenu_->insertSeparator(fileEnd_);
        fileMenu_->insertAction(fileEnd_, action);
        break;
    case DeskPlace::SettingsMenu:
    case DeskPlace::OptionsMenu: {
        QMenu *menu = place == DeskPlace::SettingsMenu ? settingsMenu_ : optionsMenu_;
        if (newGroup)
            menu->addSeparator();
        menu->addAction(action);
        break;
    }
    case DeskPlace::ToolBar:
        // Placed before the exit button, which stays at the right end.
        putOnToolBar(action, icon, exitTool_);
        break;
    }
    return action;
}

// The desk's own commands, menu items and tool buttons alike.
void DeskWindow::wireCommands() {
    const std::pair<QAction *, void (DeskWindow::*)()> commands[] = {
        {newMenuItem_, &DeskWindow::newSlip},      {newTool_, &DeskWindow::newSlip},
        {saveMenuItem_, &DeskWindow::saveSlip},    {saveTool_, &DeskWindow::saveSlip},
        {printMenuItem_, &DeskWindow::printSlip},  {printTool_, &DeskWindow::printSlip},
        {exitMenuItem_, &DeskWindow::exitProgram}, {exitTool_, &DeskWindow::exitProgram},
        {aboutMenuItem_, &DeskWindow::showAbout},  {webMenuItem_, &DeskWindow::openWebSite},
    };
    for (const auto &[action, run] : commands)
        connect(action, &QAction::triggered, this, run);
}
void DeskWindow::buildBody() {
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto *right = new QWidget;

    // The slip lies on its shadow, drawn 9 to the right and 8 below.
    auto *sheet = new QWidget;
    sheet->setFixedSize(SlipPanel::kSize + QSize(9, 8));
    shadow_ = new QWidget(sheet);
    shadow_->setObjectName(QStringLiteral("SlipShadow"));
    shadow_->setGeometry(QRect(QPoint(9, 8), SlipPanel::kSize));
    shadow_->setAutoFillBackground(true);
    QPalette dark = shadow_->palette();
    dark.setColor(QPalette::Window, Qt::darkGray);
    shadow_->setPalette(dark);
    // Created after the shadow in the same parent, so it is stacked above it and the shadow shows
    // just at the right and bottom edges. The pick list and the source tabs take a reference to
    // the slip and must come later.
    slip_ = new SlipPanel(sheet);
    slip_->move(0, 0);
    pnList_ = new TermPickList(session_.db(), session_.prompter(), *slip_);

    // With the splitter as parent it becomes the first pane at once; `right` is added after it and
    // is therefore pane 1, the one that setStretchFactor below lets grow.
    pg1_ = new SourceTabs(session_.db(), session_.services(), session_.prescriptionIndex(), *slip_, splitter);
    pg1_->setMinimumWidth(380);
    pg1_->setMaximumWidth(500);
    splitter->addWidget(right);
    // Where the screen is shorter than the slip and keypad, the slip scrolls
    // above the keypad and the status bar stays in sight.
    auto *scroller = new QScrollArea(right);
    scroller->setObjectName(QStringLiteral("SlipScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setBackgroundRole(QPalette::Window);
    auto *sheetRoom = new QWidget;
    auto *sheetLayout = new QVBoxLayout(sheetRoom);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(sheet, 0, Qt::AlignHCenter);
    sheetLayout->addStretch();
    scroller->setWidget(sheetRoom);
    // There is no horizontal scroll bar, so the width must hold the sheet and also the vertical
    // bar when that appears; otherwise part of the slip could not be reached.
    scroller->setMinimumWidth(sheet->width() + scroller->verticalScrollBar()->sizeHint().width());
    auto *layout = new QVBoxLayout(right);
    // Tight margins keep the slip's shadow clear of the keypad at the
    // window's smallest size.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(scroller, 1);
    layout->addWidget(buildAidsBar());
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    // Needs the shadow, the slip and the save actions, so it stands at the end.
    setSlipOpen(false);
}

QWidget *DeskWindow::buildAidsBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("AidsBar"));
    keypad_ = new Keypad(bar);
    // The strip knows nothing of the slip: it calls back with the chosen text, and the slip
    // inserts it into the prescription.
    strip_ = new AbbreviationStrip([this](const QString &text) { slip_->insertIntoPrescription(text); }, bar);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(keypad_);
    h->addSpacing(8);
    h->addWidget(strip_);
    h->addStretch();
    return bar;
}

// Visibility is itself the open state, as SlipPanel::isOpen reads it, so showing or hiding the
// slip elsewhere would leave the save actions out of step. The print actions stay enabled;
// printSlip passes the state on to PrintCommand.
void DeskWindow::setSlipOpen(bool open) {
    shadow_->setVisible(open);
    slip_->setVisible(open);
    for (QAction *a : {saveMenuItem_, saveTool_})
        a->setEnabled(open);
}

void DeskWindow::buildStatusBar() {
    const int widths[] = {200, 190, 50};
    // The first two panels are filled by openForUser. Widgets added with addWidget are covered
    // while showMessage shows a passing message, as printing does.
    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status_[i]->setAlignment(Qt::AlignCenter);
        status_[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(status_[i]);
    }
    status_[2]->setText(makerText());
}

const QString &DeskWindow::userName() const {
    return session_.user().name;
}
const QString &DeskWindow::userNumber() const {
    return session_.user().number;
}
// Read from the session at each call instead of being kept here, so a changed machine number
// applies from the next save.
const QString &DeskWindow::machineNo() const {
    return session_.options().machineNo;
}
const QString &DeskWindow::templateSetting() const {
    return session_.options().templatePath;
}
const QString &DeskWindow::clinicName() const {
    return session_.options().clinicName;
}

void DeskWindow::openForUser() {
    slip_->title()->setText(session_.options().title);
    status_[0]->setText(QStringLiteral(" 当前用户：") + userName());
    // The signed-in user is the doctor unless the options name a default one, which replaces it
    // further down.
    slip_->doctor()->setText(userName());
    setWindowTitle(clinicName() + QStringLiteral("_Talvessa"));
    pg1_->listAll();
    status_[1]->setText(QStringLiteral("当前日期:") + session_.clock().today());
    if (!session_.options().defaultDoctor.isEmpty())
        slip_->doctor()->setText(session_.options().defaultDoctor);
    // Set last, so the handlers for others' changes and a replaced database start working once the
    // title and lists are in place.
    sessionStarted_ = true;
}

// The settings dialog changed the options: the slip's title and doctor show
// the new ones at once (an empty designated doctor empties the field); the
// machine number is read from the session when a slip is saved.
void DeskWindow::showOptions() {
    slip_->title()->setText(session_.options().title);
    slip_->doctor()->setText(session_.options().defaultDoctor);
}

// The permission is tested here; openNewSlip opens a slip without asking for it.
void DeskWindow::newSlip() {
    if (session_.allows(this, Permission::NewSlip))
        openNewSlip();
}

void DeskWindow::openNewSlip() {
    // Rules or drugs changed since the last slip are checked on this one.
    try {
        // A failure is logged and the slip opens all the same, in line with slipCautions.
        cautions_->reload();
    } catch (const DbError &e) {
        qWarning("caution rules: %s", qUtf8Printable(e.message()));
    }
    // Opened before it is cleared, so that change signals raised by the clearing pass the open
    // test in showCautions and the caution line follows the emptied fields.
    setSlipOpen(true);
    slip_->clearForNew(session_.clock().today());
    slip_->patientName()->setFocus();
}

// The menu item and the button are disabled while the slip is closed, but the test here holds for
// any other way of calling this.
void DeskWindow::saveSlip() {
    if (!slip_->isOpen())
        return;
    SlipSaver saver(session_.db(), session_.prompter(), session_.clock(), session_);
    // The cautions are found afresh with the index up to date, because the line shown while typing
    // may have passed over earlier visits.
    saver.setCautions(slipCautions(true), userName());
    // The write may wait for another program holding the file.
    std::optional<BusyCursor> waiting;
    // Constructing the BusyCursor and destroying it mark the start and end of the wait. SlipSaver
    // reports false before it shows a message, so the cursor is back to normal by then.
    saver.setWaitIndicator([&waiting](bool on) {
        if (on)
            waiting.emplace();
        else
            waiting.reset();
    });
    // The saver has already shown its message for a refusal; what is left here is to put the focus
    // on the field to correct. The slip stays open with its text.
    switch (saver.save(this, slip_->text(), machineNo())) {
    case SaveOutcome::Saved:
        break;
    case SaveOutcome::MissingPatient:
        slip_->patientName()->setFocus();
        return;
    case SaveOutcome::MissingPrescription:
        slip_->prescription()->setFocus();
        return;
    case SaveOutcome::MissingFee:
    case SaveOutcome::BadFee:
        slip_->fee()->setFocus();
        return;
    case SaveOutcome::MissingDoctor:
        slip_->doctor()->setFocus();
        return;
    case SaveOutcome::BackToEdit:
        slip_->prescription()->setFocus();
        return;
    case SaveOutcome::Refused:
    case SaveOutcome::DbFailed:
        return;
    }
    // Reached after a successful write alone, so the list of earlier prescriptions shows the new
    // row before the question appears.
    pg1_->listPrescriptions();
    if (session_.prompter().ask(this, QStringLiteral("询问"),
                                QStringLiteral("顾客处方添加成功，继续添加吗？")))
        newSlip();
    else
        setSlipOpen(false);
}

void DeskWindow::printSlip() {
    PrintCommand print(session_, session_.prompter(), *viewer_, session_.folder().defaultTemplatePath());
    // A database error while the decision is recorded is shown and answered with false, the same
    // answer as going back to the slip. Going on over cautions thus depends on its record being
    // written.
    print.setGoOnCheck([this](QWidget *parent) {
        try {
            return confirmPrintOverCautions(parent, session_.prompter(), session_.db(), slipCautions(true),
                                            userName(), session_.clock(), machineNo());
        } catch (const DbError &e) {
            session_.prompter().databaseError(parent, e.explained());
            return false;
        }
    });
    // The slip on the desk has no number yet: its copy is kept as unsaved.
    const PrintOutcome printed =
        print.run(this, slip_->text(), slip_->isOpen(), templateSetting(),
                  slipPrintingFor(session_.folder(), session_.clock(), QString(),
                                  [this](const QString &text) { statusBar()->showMessage(text, 15000); }));
    if (printed == PrintOutcome::BackToEdit)
        slip_->prescription()->setFocus();
}

// Alt+S names both the Save button and the settings menu; Qt would take the
// shared letter as ambiguous and do nothing on the first press. The desk
// decides instead: with the slip open it saves, else it opens the menu.
bool DeskWindow::handleAltS(QEvent *event) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_S || key->modifiers() != Qt::AltModifier)
        return false;
    // Accepting the override tells Qt not to try its shortcuts. The same key then arrives as a
    // KeyPress, and that second pass does the work, so one press acts once.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (slip_->isOpen())
        saveSlip();
    else
        menuBar()->setActiveAction(settingsMenu_->menuAction());
    return true;
}

bool DeskWindow::eventFilter(QObject *watched, QEvent *event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    // Dialogs are windows of their own, so keys typed there are left alone.
    if (!key || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (handleAltS(event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_F3:
        pg1_->setCurrentIndex(0);
        break;
    case Qt::Key_F4:
        pg1_->setCurrentIndex(1);
        break;
    case Qt::Key_F5:
        pg1_->setCurrentIndex(2);
        break;
    case Qt::Key_Escape:
        pnList_->closeList();
        break;
    default:
        break;
    }
    // The key is not consumed: the focused widget still gets F3, F4, F5 and Esc after the desk has
    // acted on them.
    return false;
}

void DeskWindow::showAbout() {
    const ProgramFolder *folder = session_.services().folder;
    // Without a program folder in the services, the dialog gets an empty path.
    AboutDialog about(folder ? folder->dir() : QString(), this);
    session_.services().dialogs->exec(about);
}

void DeskWindow::openWebSite() {
    session_.services().launcher->openUrl(QUrl(makerHomePage()));
}

void DeskWindow::exitProgram() {
    close();
}

void DeskWindow::exitWithoutAsking() {
    // Set before close(), because closeEvent runs inside that call and reads it to skip the
    // question.
    exitConfirmed_ = true;
    close();
}

// Each side is the smaller of the desk's smallest size and the room, and at least 1: a room of 0
// by -20 counts as 1 by 1, so the result is never zero or negative.
QSize DeskWindow::smallestSizeWithin(const QSize &room) {
    return kSmallestSize.boundedTo(room.expandedTo(QSize(1, 1)));
}

void DeskWindow::fitToScreen() {
    const QScreen *on = screen();
    if (!on)
        return;
    // The frame is known once the window is shown; until then, none.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize();
    // A minimum size does not include the window frame, so the frame is taken off the screen's
    // free area. On a small screen the whole window, title bar included, can then fit.
    setMinimumSize(smallestSizeWithin(on->availableGeometry().size() - frame));
}

void DeskWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // The native window exists from the first showing on, so the connection cannot be made in the
    // constructor. The flag keeps later showings from connecting again.
    if (!followsScreen_ && windowHandle()) {
        followsScreen_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { fitToScreen(); });
    }
    // Repeated at each showing, as the frame can be measured now.
    fitToScreen();
}

void DeskWindow::closeEvent(QCloseEvent *event) {
    // The order of the tests decides whether the question appears: a desk not yet opened for a
    // user, or one told to exit without asking, closes at once.
    if (!sessionStarted_ || exitConfirmed_ ||
        session_.prompter().ask(this, QStringLiteral("提醒"), QStringLiteral("确实要退出本系统吗？"))) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qm
