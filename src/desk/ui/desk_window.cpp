#include "desk/ui/desk_window.h"

#include "desk/ui/about_dialog.h"
#include "app/ui/banner.h"
#include "platform/database.h"
#include "desk/ui/editing_aids.h"
#include "app/ui/login_dialog.h"
#include "app/permissions.h"
#include "printing/print_command.h"
#include "report/ui/print_preview_viewer.h"
#include "platform/prompter.h"
#include "desk/ui/slip_panel.h"
#include "desk/slip_saver.h"
#include "desk/ui/source_tabs.h"
#include "desk/ui/term_pick_list.h"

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

DeskWindow::DeskWindow(Database &db, Services services, QWidget *parent)
    : QMainWindow(parent), db_(db), services_(services) {
    setObjectName(QStringLiteral("TFrm_main"));
    setMinimumSize(910, 732);
    buildMenus();
    buildToolBar();
    buildBody();
    buildStatusBar();
    qApp->installEventFilter(this);
    preview_ = std::make_unique<PrintPreviewViewer>(*services_.prompter, *services_.files, services_.dialogs);
    viewer_ = preview_.get();
}

DeskWindow::~DeskWindow() = default;

void DeskWindow::buildMenus() {
    NNew = makeAction(this, "NNew", QStringLiteral("新建(&N)"), QStringLiteral("新建处方"));
    NSave = makeAction(this, "NSave", QStringLiteral("保存(&S)"), QStringLiteral("保存处方"));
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

    connect(NNew, &QAction::triggered, this, &DeskWindow::NnewClick);
    connect(NSave, &QAction::triggered, this, &DeskWindow::NSaveClick);
    connect(NPrint, &QAction::triggered, this, &DeskWindow::NPrintClick);
    connect(NAbout, &QAction::triggered, this, &DeskWindow::NAboutClick);
    connect(NWeb, &QAction::triggered, this, &DeskWindow::NWebClick);
    connect(NExit, &QAction::triggered, this, &DeskWindow::NExitClick);

    // The windows behind these commands are not part of the program yet; they
    // stay visible but cannot be chosen.
    for (QAction *a : {NCfgl, Nypb, Ndzb, Nyfb, NZdb, NYzb, NJws, NLczzb, NJBSet, NManager, Ndatabf, NDataHf,
                       NDataYS, NDrYp, NDrCf})
        a->setEnabled(false);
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
    connect(BtnNew, &QAction::triggered, this, &DeskWindow::NnewClick);
    connect(BtnSave, &QAction::triggered, this, &DeskWindow::NSaveClick);
    connect(BtnPrint, &QAction::triggered, this, &DeskWindow::NPrintClick);
    connect(BtnExit, &QAction::triggered, this, &DeskWindow::NExitClick);
    BtnLock->setEnabled(false);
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
    pnList_ = new TermPickList(db_, *services_.prompter, *slip_);

    pg1_ = new SourceTabs(db_, services_, *slip_, splitter);
    pg1_->setMinimumWidth(380);
    pg1_->setMaximumWidth(500);
    splitter->addWidget(right);
    auto *layout = new QVBoxLayout(right);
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
    h->addSpacing(12);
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

bool DeskWindow::startSession() {
    try {
        options_ = readOptions(db_);
        slip_->LBbt->setText(options_.title);
        LoginDialog login(db_, *services_.prompter, nullptr);
        services_.dialogs->exec(login);
        if (!login.loggedIn())
            return false;
        user_ = login.user();
    } catch (const DbError &e) {
        services_.prompter->show(this, {QStringLiteral("Quenmori"), Icon::Critical, e.message(), Ok});
        return false;
    }
    status_[0]->setText(QStringLiteral(" 当前用户：") + user_.name);
    slip_->Doctor->setText(user_.name);
    setWindowTitle(options_.clinicName + QStringLiteral("_Talvessa"));
    pg1_->listAll();
    status_[1]->setText(QStringLiteral("当前日期:") + services_.clock->today());
    if (!options_.defaultDoctor.isEmpty())
        slip_->Doctor->setText(options_.defaultDoctor);
    sessionStarted_ = true;
    return true;
}

void DeskWindow::NnewClick() {
    if (!checkPermission(db_, *services_.prompter, this, Op(), 1))
        return;
    setSlipOpen(true);
    slip_->clearForNew(services_.clock->today());
    slip_->name1->setFocus();
}

void DeskWindow::NSaveClick() {
    if (!slip_->isOpen())
        return;
    SlipSaver saver(db_, *services_.prompter, *services_.clock);
    switch (saver.save(this, slip_->text(), JqBh(), Op())) {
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
    pg1_->BtnListA3Click();
    if (services_.prompter->ask(this, QStringLiteral("询问"),
                                QStringLiteral("顾客处方添加成功，继续添加吗？")))
        NnewClick();
    else
        setSlipOpen(false);
}

void DeskWindow::NPrintClick() {
    PrintCommand print(db_, *services_.prompter, *viewer_);
    print.run(this, slip_->text(), slip_->isOpen(), Pf1(), Op());
}

bool DeskWindow::eventFilter(QObject *watched, QEvent *event) {
    // A key travels up from the focused control to its parents; every handler
    // here may run more than once for one press without harm.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != this)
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
        pnList_->BtnExit2Click();
        break;
    default:
        break;
    }
    return false;
}

void DeskWindow::NAboutClick() {
    AboutDialog about(this);
    services_.dialogs->exec(about);
}

void DeskWindow::NWebClick() {
    services_.launcher->openUrl(QUrl(makerHomePage()));
}

void DeskWindow::NExitClick() {
    close();
}

void DeskWindow::closeEvent(QCloseEvent *event) {
    if (!sessionStarted_ ||
        services_.prompter->ask(this, QStringLiteral("提醒"), QStringLiteral("确实要退出本系统吗？"))) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qm
