#include "desk/ui/desk_window.h"

#include "admin/ui/lock_window.h"
#include "admin/ui/settings_dialog.h"
#include "admin/ui/users_dialog.h"
#include "app/session.h"
#include "app/ui/banner.h"
#include "app/ui/login_dialog.h"
#include "desk/slip_saver.h"
#include "desk/ui/about_dialog.h"
#include "desk/ui/editing_aids.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "desk/ui/term_pick_list.h"
#include "maintenance/ui/database_commands.h"
#include "maintenance/ui/import_window.h"
#include "platform/database.h"
#include "platform/program_folder.h"
#include "platform/ui/busy_cursor.h"
#include "platform/prompter.h"
#include "desk/print_command.h"
#include "records/ui/records_browser.h"
#include "report/ui/print_preview_viewer.h"
#include "store/reference_rows.h"
#include "tables/ui/table_editors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

QAction *makeAction(QObject *owner, const char *name, const QString &text, const QString &hint = {}) {
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    // Hints are tool tips: a status tip would blank the status bar's panels.
    if (!hint.isEmpty())
        action->setToolTip(hint);
    return action;
}

} // namespace

DeskWindow::DeskWindow(Session &session, QWidget *parent) : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("TFrm_main"));
    setMinimumSize(910, 732);
    buildMenus();
    buildToolBar();
    buildBody();
    buildStatusBar();
    wireCommands();
    qApp->installEventFilter(this);
    const Services &services = session_.services();
    preview_ = std::make_unique<PrintPreviewViewer>(*services.prompter, *services.files, services.dialogs);
    viewer_ = preview_.get();
    connect(&session_, &Session::optionsChanged, this, &DeskWindow::showOptions);
    // After a restore or a renumbering the lists must never show keys that
    // no longer exist.
    connect(&session_, &Session::databaseReplaced, this, [this] {
        if (sessionStarted_)
            pg1_->forgetAndListAll();
    });
}

DeskWindow::~DeskWindow() = default;

void DeskWindow::buildMenus() {
    NNew = makeAction(this, "NNew", QStringLiteral("新建(&N)"), QStringLiteral("新建处方"));
    NSave = makeAction(this, "NSave", QStringLiteral("保存(&S)"), QStringLiteral("保存处方"));
    NSave->setShortcut(QKeySequence::Save);
    NPrint = makeAction(this, "NPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印当前处方"));
    NCfgl = makeAction(this, "NCfgl", QStringLiteral("处方管理(&G)"), QStringLiteral("处方管理"));
    NExit = makeAction(this, "NExit", QStringLiteral("退出(&X)"), QStringLiteral("退出系统"));
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setToolTipsVisible(true);
    file->addActions({NNew, NSave, NPrint, NCfgl});
    file->addSeparator();
    file->addAction(NExit);

    Nypb = makeAction(this, "Nypb", QStringLiteral("药品表"));
    Ndzb = makeAction(this, "Ndzb", QStringLiteral("住址表"));
    Nyfb = makeAction(this, "Nyfb", QStringLiteral("验方表"));
    NZdb = makeAction(this, "NZdb", QStringLiteral("诊断表"));
    NYzb = makeAction(this, "NYzb", QStringLiteral("医嘱表"));
    NJws = makeAction(this, "NJws", QStringLiteral("既往史表"));
    NLczzb = makeAction(this, "NLczzb", QStringLiteral("临床症状表"));
    NJBSet = makeAction(this, "NJBSet", QStringLiteral("基本设置"));
    NManager = makeAction(this, "NManager", QStringLiteral("管理员设置"));
    QMenu *settings = menuBar()->addMenu(QStringLiteral("设置(&S)"));
    settingsMenu_ = settings;
    settings->setToolTipsVisible(true);
    settings->addActions({Nypb, Ndzb, Nyfb, NZdb, NYzb, NJws, NLczzb});
    settings->addSeparator();
    settings->addActions({NJBSet, NManager});

    Ndatabf = makeAction(this, "Ndatabf", QStringLiteral("数据库备份"));
    NDataHf = makeAction(this, "NDataHf", QStringLiteral("数据库恢复"));
    NDataYS = makeAction(this, "NDataYS", QStringLiteral("数据库压缩"));
    NDrYp = makeAction(this, "NDrYp", QStringLiteral("导入药品数据"));
    NDrCf = makeAction(this, "NDrCf", QStringLiteral("导入处方数据"));
    QMenu *options = menuBar()->addMenu(QStringLiteral("选项(&O)"));
    options->setToolTipsVisible(true);
    options->addActions({Ndatabf, NDataHf, NDataYS});
    options->addSeparator();
    options->addActions({NDrYp, NDrCf});

    NAbout = makeAction(this, "NAbout", QStringLiteral("关于软件"));
    NWeb = makeAction(this, "NWeb", QStringLiteral("访问网站"));
    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setToolTipsVisible(true);
    help->addActions({NAbout, NWeb});
}

void DeskWindow::buildToolBar() {
    QToolBar *bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnNew = makeAction(this, "BtnNew", QStringLiteral("新建(&N)"), QStringLiteral("新建一个处方"));
    BtnSave = makeAction(this, "BtnSave", QStringLiteral("保存(&S)"), QStringLiteral("保存当前处方"));
    BtnPrint = makeAction(this, "BtnPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印当前处方"));
    BtnLock = makeAction(this, "BtnLock", QStringLiteral("锁屏(L)"));
    BtnExit = makeAction(this, "BtnExit", QStringLiteral("退出(&X)"), QStringLiteral("退出当前程序"));
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon, QStyle::SP_DialogSaveButton,
                                               QStyle::SP_FileDialogDetailedView, QStyle::SP_BrowserStop,
                                               QStyle::SP_DialogCloseButton};
    int i = 0;
    for (QAction *a : {BtnNew, BtnSave, BtnPrint, BtnLock, BtnExit}) {
        a->setIcon(style()->standardIcon(pictures[i++]));
        // A tool button shows the icon text, which by default drops the
        // underlined letter that Alt reaches it by.
        a->setIconText(a->text());
        bar->addAction(a);
        if (QWidget *w = bar->widgetForAction(a))
            w->setFixedSize(97, 38);
    }
}

// The desk's commands, menu items and tool buttons alike. Windows not part of
// the program yet have no action here and stay disabled.
void DeskWindow::wireCommands() {
    auto nothing = std::function<void()>();
    commands_ = {
        {NNew, Permission::NewSlip, [this] { openNewSlip(); }},
        {BtnNew, Permission::NewSlip, [this] { openNewSlip(); }},
        // Save checks its permission itself, after seeing the slip is open.
        {NSave, std::nullopt, [this] { saveSlip(); }},
        {BtnSave, std::nullopt, [this] { saveSlip(); }},
        {NPrint, std::nullopt, [this] { printSlip(); }},
        {BtnPrint, std::nullopt, [this] { printSlip(); }},
        {NExit, std::nullopt, [this] { exitProgram(); }},
        {BtnExit, std::nullopt, [this] { exitProgram(); }},
        {NAbout, std::nullopt, [this] { showAbout(); }},
        {NWeb, std::nullopt, [this] { openWebSite(); }},
        // 处方管理
        {NCfgl, Permission::Records, [this] { openRecordsBrowser(session_, *viewer_, this); }},
        // 药品表
        {Nypb, Permission::DrugTable, [this] { openDrugEditor(session_, this); }},
        // 住址表
        {Ndzb, Permission::AddressTable, [this] { openTermEditor(session_, this, term_kind::Address); }},
        // 验方表
        {Nyfb, Permission::FormulaTable, [this] { openFormulaEditor(session_, this); }},
        // 诊断表
        {NZdb, Permission::DiagnosisTable, [this] { openTermEditor(session_, this, term_kind::Diagnosis); }},
        // 医嘱表
        {NYzb, Permission::AdviceTable, [this] { openTermEditor(session_, this, term_kind::Advice); }},
        // 既往史表
        {NJws, Permission::HistoryTable, [this] { openTermEditor(session_, this, term_kind::History); }},
        // 临床症状表
        {NLczzb, Permission::SymptomTable, [this] { openTermEditor(session_, this, term_kind::Symptom); }},
        // 基本设置
        {NJBSet, Permission::Settings, [this] { openSettings(session_, this); }},
        // 管理员设置
        {NManager, Permission::Users, [this] { openUsersEditor(session_, this); }},
        // 锁屏 (no permission guards it)
        {BtnLock, std::nullopt,
         [this] {
             if (lockScreen(session_, this) == LockOutcome::EndProgram)
                 exitWithoutAsking();
         }},
        // 数据库备份
        {Ndatabf, Permission::Backup, [this] { backUpDatabase(session_, this); }},
        // 数据库恢复
        {NDataHf, Permission::Restore, [this] { restoreDatabaseFromBackup(session_, this); }},
        // 数据库压缩
        {NDataYS, Permission::Compact, [this] { openCompaction(session_, this); }},
        // 导入药品数据
        {NDrYp, Permission::ImportDrugs, [this] { openImportWindow(session_, ImportMode::Drugs, this); }},
        // 导入处方数据
        {NDrCf, Permission::ImportPrescriptions,
         [this] { openImportWindow(session_, ImportMode::Prescriptions, this); }},
    };
    for (const Command &command : commands_) {
        if (!command.run)
            command.action->setEnabled(false);
        connect(command.action, &QAction::triggered, this, [this, &command] { runCommand(command); });
    }
}

void DeskWindow::runCommand(const Command &command) {
    if (command.permission && !session_.allows(this, *command.permission))
        return;
    command.run();
}

std::optional<Permission> DeskWindow::permissionOf(QAction *action) const {
    for (const Command &command : commands_) {
        if (command.action == action)
            return command.permission;
    }
    return std::nullopt;
}

void DeskWindow::buildBody() {
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto *right = new QWidget;

    // The slip lies on its shadow, drawn 9 to the right and 8 below.
    auto *sheet = new QWidget(right);
    sheet->setFixedSize(SlipPanel::kSize + QSize(9, 8));
    shadow_ = new QWidget(sheet);
    shadow_->setObjectName(QStringLiteral("SlipShadow"));
    shadow_->setGeometry(QRect(QPoint(9, 8), SlipPanel::kSize));
    shadow_->setAutoFillBackground(true);
    QPalette dark = shadow_->palette();
    dark.setColor(QPalette::Window, Qt::darkGray);
    shadow_->setPalette(dark);
    slip_ = new SlipPanel(sheet);
    slip_->move(0, 0);
    pnList_ = new TermPickList(session_.db(), session_.prompter(), *slip_);

    pg1_ = new SourceTabs(session_.db(), session_.services(), *slip_, splitter);
    pg1_->setMinimumWidth(380);
    pg1_->setMaximumWidth(500);
    splitter->addWidget(right);
    auto *layout = new QVBoxLayout(right);
    // Tight margins keep the slip's shadow clear of the keypad at the
    // window's smallest size.
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(sheet, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(buildAidsBar());
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    setSlipOpen(false);
}

QWidget *DeskWindow::buildAidsBar() {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("AidsBar"));
    keypad_ = new Keypad(bar);
    strip_ = new AbbreviationStrip([this](const QString &text) { slip_->insertIntoPrescription(text); }, bar);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(keypad_);
    h->addSpacing(8);
    h->addWidget(strip_);
    h->addStretch();
    return bar;
}

void DeskWindow::setSlipOpen(bool open) {
    shadow_->setVisible(open);
    slip_->setVisible(open);
    for (QAction *a : {NSave, BtnSave})
        a->setEnabled(open);
}

void DeskWindow::buildStatusBar() {
    const int widths[] = {200, 190, 50};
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
const QString &DeskWindow::machineNo() const {
    return session_.options().machineNo;
}
const QString &DeskWindow::templateSetting() const {
    return session_.options().templatePath;
}
const QString &DeskWindow::clinicName() const {
    return session_.options().clinicName;
}

bool DeskWindow::startSession() {
    try {
        session_.reloadOptions();
        slip_->LBbt->setText(session_.options().title);
        LoginDialog login(session_.db(), session_.prompter(), nullptr);
        session_.services().dialogs->exec(login);
        if (!login.loggedIn())
            return false;
        session_.setUser(login.user());
    } catch (const DbError &e) {
        session_.prompter().show(this, {QStringLiteral("Quenmori"), Icon::Critical, e.explained(), Ok});
        return false;
    }
    status_[0]->setText(QStringLiteral(" 当前用户：") + userName());
    slip_->Doctor->setText(userName());
    setWindowTitle(clinicName() + QStringLiteral("_Talvessa"));
    pg1_->listAll();
    status_[1]->setText(QStringLiteral("当前日期:") + session_.clock().today());
    if (!session_.options().defaultDoctor.isEmpty())
        slip_->Doctor->setText(session_.options().defaultDoctor);
    sessionStarted_ = true;
    return true;
}

// The settings dialog changed the options: the slip's title and doctor show
// the new ones at once (an empty designated doctor empties the field); the
// machine number is read from the session when a slip is saved.
void DeskWindow::showOptions() {
    slip_->LBbt->setText(session_.options().title);
    slip_->Doctor->setText(session_.options().defaultDoctor);
}

void DeskWindow::newSlip() {
    if (session_.allows(this, Permission::NewSlip))
        openNewSlip();
}

void DeskWindow::openNewSlip() {
    setSlipOpen(true);
    slip_->clearForNew(session_.clock().today());
    slip_->name1->setFocus();
}

void DeskWindow::saveSlip() {
    if (!slip_->isOpen())
        return;
    SlipSaver saver(session_.db(), session_.prompter(), session_.clock(), session_);
    // The write may wait for another program holding the file.
    std::optional<BusyCursor> waiting;
    saver.setWaitIndicator([&waiting](bool on) {
        if (on)
            waiting.emplace();
        else
            waiting.reset();
    });
    switch (saver.save(this, slip_->text(), machineNo())) {
    case SaveOutcome::Saved:
        break;
    case SaveOutcome::MissingPatient:
        slip_->name1->setFocus();
        return;
    case SaveOutcome::MissingPrescription:
        slip_->Memo1->setFocus();
        return;
    case SaveOutcome::MissingFee:
    case SaveOutcome::BadFee:
        slip_->Price->setFocus();
        return;
    case SaveOutcome::MissingDoctor:
        slip_->Doctor->setFocus();
        return;
    case SaveOutcome::Refused:
    case SaveOutcome::DbFailed:
        return;
    }
    pg1_->listPrescriptions();
    if (session_.prompter().ask(this, QStringLiteral("询问"),
                                QStringLiteral("顾客处方添加成功，继续添加吗？")))
        newSlip();
    else
        setSlipOpen(false);
}

void DeskWindow::printSlip() {
    PrintCommand print(session_, session_.prompter(), *viewer_, session_.folder().defaultTemplatePath());
    print.run(this, slip_->text(), slip_->isOpen(), templateSetting());
}

// Alt+S names both the Save button and the settings menu; Qt would take the
// shared letter as ambiguous and do nothing on the first press. The desk
// decides instead: with the slip open it saves, else it opens the menu.
bool DeskWindow::handleAltS(QEvent *event) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_S || key->modifiers() != Qt::AltModifier)
        return false;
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
    return false;
}

void DeskWindow::showAbout() {
    const ProgramFolder *folder = session_.services().folder;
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
    exitConfirmed_ = true;
    close();
}

void DeskWindow::closeEvent(QCloseEvent *event) {
    if (!sessionStarted_ || exitConfirmed_ ||
        session_.prompter().ask(this, QStringLiteral("提醒"), QStringLiteral("确实要退出本系统吗？"))) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qm
