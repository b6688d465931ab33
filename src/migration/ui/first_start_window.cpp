/*
 * Runs a three-page dialog that gives a program folder its database, either by setting up a new
 * clinic or by bringing the old program's data across. The constructor builds all three pages at
 * once, and the page builders fill the box and progress pointers that the handlers read later.
 * Before doing any work, makeNewClinic() and bringAcross() ask a check function for a problem
 * text, where an empty one means go ahead. Success ends the dialog as accepted, while a reported
 * failure leaves it open with the entries intact for another try.
 */
#include "migration/ui/first_start_window.h"

#include "migration/first_start.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// The values are used as indexes into pages_, so their order must match the order in which the
// constructor adds the pages.
enum Page { Choice, NewClinic, OldDatabase };

QPushButton *button(const QString &name, const QString &caption, QWidget *parent) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Lets Enter press whichever of these buttons has the focus.
    b->setAutoDefault(true);
    return b;
}

QLineEdit *lineBox(const QString &name, QWidget *parent, bool secret = false) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    if (secret) {
        box->setEchoMode(QLineEdit::Password);
        // QLineEdit cuts longer input, so a pasted password of 40 characters keeps its first 32.
        box->setMaxLength(32);
    }
    return box;
}

} // namespace

FirstStartWindow::FirstStartWindow(const ProgramFolder &folder, Prompter &prompter, FileChooser &files,
                                   QWidget *parent)
    : QDialog(parent), folder_(folder), prompter_(prompter), files_(files), pages_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("FirstStartWindow"));
    setWindowTitle(programTitle() + QStringLiteral(" — 第一次使用"));
    // These flags replace the dialog's default ones, so the frame offers a title and a close
    // button. Closing the window that way rejects the dialog, just as the quit button does.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    pages_->addWidget(choicePage());
    pages_->addWidget(newClinicPage());
    pages_->addWidget(oldDatabasePage());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    // Wide enough that the folder's path and the hint read in few lines.
    setMinimumWidth(560);
}

QWidget *FirstStartWindow::choicePage() {
    auto *page = new QWidget(this);
    auto *text = new QLabel(firstStartText(folder_), page);
    text->setObjectName(QStringLiteral("FirstStartText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *newClinic = button(QStringLiteral("NewClinicButton"), QStringLiteral("建立新的诊所(&N)"), page);
    auto *bringOld = button(QStringLiteral("BringOldButton"), QStringLiteral("转入旧系统的数据(&M)"), page);
    auto *quit = button(QStringLiteral("QuitButton"), QStringLiteral("退出(&X)"), page);
    // clinicNameBox_ and oldPathBox_ are still null here, since this page is built first. The
    // lambdas capture this and read the members at the click, when the other pages exist.
    connect(newClinic, &QPushButton::clicked, this, [this] {
        pages_->setCurrentIndex(NewClinic);
        clinicNameBox_->setFocus();
    });
    connect(bringOld, &QPushButton::clicked, this, [this] {
        pages_->setCurrentIndex(OldDatabase);
        oldPathBox_->setFocus();
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(newClinic);
    buttons->addWidget(bringOld);
    buttons->addStretch();
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // Enter takes this choice as long as no other auto-default button has the focus.
    newClinic->setDefault(true);
    return page;
}

QWidget *FirstStartWindow::newClinicPage() {
    auto *page = new QWidget(this);
    clinicNameBox_ = lineBox(QStringLiteral("ClinicNameBox"), page);
    passwordBox_ = lineBox(QStringLiteral("PasswordBox"), page, true);
    repeatedBox_ = lineBox(QStringLiteral("RepeatedPasswordBox"), page, true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("诊所名称："), clinicNameBox_);
    form->addRow(QStringLiteral("管理员（admin）密码："), passwordBox_);
    form->addRow(QStringLiteral("再输入一次密码："), repeatedBox_);
    auto *make = button(QStringLiteral("MakeClinicButton"), QStringLiteral("建立(&O)"), page);
    auto *back = button(QStringLiteral("BackButton"), QStringLiteral("返回(&B)"), page);
    connect(make, &QPushButton::clicked, this, &FirstStartWindow::makeNewClinic);
    // Going back clears nothing: the name and passwords typed are still there when the page is
    // opened again.
    connect(back, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(Choice); });
    // Enter in the last box submits the form, through the same checks as the button.
    connect(repeatedBox_, &QLineEdit::returnPressed, this, &FirstStartWindow::makeNewClinic);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(make);
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(buttons);
    return page;
}

QWidget *FirstStartWindow::oldDatabasePage() {
    auto *page = new QWidget(this);
    auto *hint = new QLabel(QStringLiteral("请选择旧系统文件夹中的 data.mdb。旧文件只被读取，不会被修改；"
                                           "各用户用旧系统的密码登录。"),
                            page);
    hint->setWordWrap(true);
    oldPathBox_ = lineBox(QStringLiteral("OldDatabaseBox"), page);
    auto *browse = button(QStringLiteral("BrowseButton"), QStringLiteral("浏览(&R)…"), page);
    connect(browse, &QPushButton::clicked, this, &FirstStartWindow::chooseOldDatabase);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(oldPathBox_, 1);
    pathRow->addWidget(browse);
    progressLabel_ = new QLabel(page);
    progressLabel_->setObjectName(QStringLiteral("ProgressLabel"));
    progressBar_ = new QProgressBar(page);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    // Hidden until the first progress report; bringAcross() hides it again after a failure.
    progressBar_->setVisible(false);
    auto *start = button(QStringLiteral("BringAcrossButton"), QStringLiteral("开始转入(&O)"), page);
    auto *back = button(QStringLiteral("BackButton"), QStringLiteral("返回(&B)"), page);
    connect(start, &QPushButton::clicked, this, &FirstStartWindow::bringAcross);
    connect(back, &QPushButton::clicked, this, [this] { pages_->setCurrentIndex(Choice); });
    connect(oldPathBox_, &QLineEdit::returnPressed, this, &FirstStartWindow::bringAcross);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(hint);
    layout->addLayout(pathRow);
    layout->addWidget(progressLabel_);
    layout->addWidget(progressBar_);
    layout->addLayout(buttons);
    return page;
}

void FirstStartWindow::makeNewClinic() {
    const NewClinicForm form{clinicNameBox_->text(), passwordBox_->text(), repeatedBox_->text()};
    // A problem stops here, before startNewClinic() is called, and the user can correct the boxes.
    const QString problem = newClinicProblem(form);
    if (!problem.isEmpty()) {
        prompter_.warn(this, QStringLiteral("提醒"), problem);
        return;
    }
    try {
        // DbError is caught ahead of the general handler because it brings its own explained()
        // text; other exceptions have just what(), which is read in the system's 8-bit encoding.
        // Both return without accept().
        startNewClinic(folder_, form);
    } catch (const DbError &e) {
        prompter_.databaseError(this, e.explained());
        return;
    } catch (const std::exception &e) {
        prompter_.databaseError(this, QString::fromLocal8Bit(e.what()));
        return;
    }
    prompter_.notice(this, QStringLiteral("提示"),
                     QStringLiteral("新的诊所已建立。请用 admin 和刚才的密码登录。"));
    accept();
}

void FirstStartWindow::chooseOldDatabase() {
    const QString path = files_.openFile(this, QStringLiteral("选择旧系统的数据库"), QDir::homePath(),
                                         QStringLiteral("Access 数据库 (*.mdb);;所有文件 (*)"));
    // An empty path means no file was chosen, and whatever was typed in the box stays. A chosen
    // path is shown with the platform's separators, which bringAcross() turns back.
    if (!path.isEmpty())
        oldPathBox_->setText(QDir::toNativeSeparators(path));
}

void FirstStartWindow::bringAcross() {
    // The box holds typed or pasted text, so surrounding white space is dropped and, on Windows,
    // C:\\old\\data.mdb becomes C:/old/data.mdb before the check and the transfer see it.
    const QString oldPath = QDir::fromNativeSeparators(oldPathBox_->text().trimmed());
    const QString problem = oldDatabaseProblem(folder_, oldPath);
    if (!problem.isEmpty()) {
        prompter_.warn(this, QStringLiteral("提醒"), problem);
        return;
    }
    MigrationListener listener;
    // Called from within bringOldDatabase(), so the window is redrawn from here while
    // bringAcross() is still waiting for the result.
    listener.progress = [this](const QString &table, qint64 done, qint64 total) {
        progressBar_->setVisible(true);
        // The bar counts in int, hence the cap on the total. A table with total 0 gives the range
        // 0 to 0, which Qt draws as a busy bar.
        progressBar_->setMaximum(int(qMin<qint64>(total, INT_MAX)));
        // The value is kept within the total: with 512 rows done of 500 the bar stands at 500,
        // while the label shows both figures as reported.
        progressBar_->setValue(int(qMin(done, total)));
        progressLabel_->setText(QStringLiteral("正在转入 %1：%2 / %3 行").arg(table).arg(done).arg(total));
        // Repaints the bar and label during the long call. User input is held back, so no click or
        // key is handled in the middle of the transfer.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Keeps a second transfer from being started while this one runs. Each exit below enables the
    // window again before its message is shown.
    setEnabled(false);
    try {
        const MigrationFigures figures = bringOldDatabase(folder_, oldPath, listener);
        setEnabled(true);
        prompter_.notice(this, QStringLiteral("提示"),
                         QStringLiteral("旧系统的数据已转入，两个文件的记录数和收费合计：\n\n%1\n\n"
                                        "各用户用旧系统的密码登录。")
                             .arg(figuresText(figures)));
        accept();
        return;
    } catch (const MigrationMismatch &e) {
        // MigrationMismatch is also a MigrationError, so its handler must come first; after the
        // general one it would not be reached and the figures would not be shown.
        setEnabled(true);
        prompter_.databaseError(this, e.message() + QStringLiteral("\n\n") + figuresText(e.figures()));
    } catch (const MigrationError &e) {
        setEnabled(true);
        prompter_.databaseError(this, e.message());
    } catch (const DbError &e) {
        setEnabled(true);
        prompter_.databaseError(this, e.explained());
    }
    // Reached after a handled failure, since success has returned above. The path stays in the box
    // for the next try.
    progressBar_->setVisible(false);
    progressLabel_->clear();
}

} // namespace qm
