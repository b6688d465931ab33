/*
 * Runs the compaction of the database file, with an optional renumbering of keys first, from a
 * dialog that stays responsive meanwhile. A click reads the choices on the window's thread, then a
 * worker thread does the renumbering and the compaction and leaves its outcome in the window's
 * fields. A timer copies the percentage to the bar. When the thread has finished, the window's
 * thread reads the outcome, shows it and tells the session if its lists must be read again. A
 * non-null worker_ means that work is under way, which blocks both closing and a second start.
 */
#include "maintenance/ui/compaction_window.h"

#include "app/session.h"
#include "maintenance/compaction.h"
#include "platform/db/batch.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, const QColor &color, bool bold,
              int size = 0) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(bold);
    // A size of 0 keeps the widget's default point size; the state line passes 14.
    if (size)
        f.setPointSize(size);
    l->setFont(f);
    return l;
}

} // namespace

CompactionWindow::CompactionWindow(Session &session, QWidget *parent) : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("TFrm_bak"));
    setWindowTitle(QStringLiteral("数据库压缩、优化"));
    stateLine_ = label(this, "L3", QStringLiteral("等待数据处理中,请稍候..."), Qt::red, true, 14);
    renumberKeys_ = new QCheckBox(QStringLiteral("优化处方表、药品表、验方表中的主键序号"), this);
    renumberKeys_->setObjectName(QStringLiteral("Cb1"));
    sizeBefore_ = label(this, "L1", QStringLiteral("压缩前文件大小：") + sizeText(), Qt::blue, true);
    sizeAfter_ = label(this, "L2", QStringLiteral("压缩后文件大小："), Qt::blue, true);
    progressCaption_ =
        label(this, "lbl1", QStringLiteral("进度指示："), palette().color(QPalette::WindowText), false);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Pbar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    compactButton_ = new QPushButton(QStringLiteral("开始压缩 (&C)"), this);
    compactButton_->setObjectName(QStringLiteral("Btn_comp"));
    exitButton_ = new QPushButton(QStringLiteral("退出(&X)"), this);
    exitButton_->setObjectName(QStringLiteral("Btnexit"));
    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName(QStringLiteral("Timer1"));
    // The bar is polled about 33 times a second, however often the worker reports.
    progressTimer_->setInterval(30);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stateLine_);
    layout->addWidget(renumberKeys_);
    layout->addWidget(sizeBefore_);
    layout->addWidget(sizeAfter_);
    auto *bar = new QHBoxLayout;
    bar->addWidget(progressCaption_);
    bar->addWidget(progress_, 1);
    layout->addLayout(bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(compactButton_);
    buttons->addWidget(exitButton_);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(compactButton_, &QPushButton::clicked, this, &CompactionWindow::compact);
    connect(exitButton_, &QPushButton::clicked, this, &CompactionWindow::reject);
    connect(progressTimer_, &QTimer::timeout, this, &CompactionWindow::followProgress);
}

// The worker's lambda writes to this window's fields, so it must end before they are destroyed.
CompactionWindow::~CompactionWindow() {
    // The window cannot be closed while the work runs; this is the last guard.
    if (worker_)
        worker_->wait();
}

QString CompactionWindow::sizeText() const {
    // A new QFileInfo on each call reads the size as it is now; a missing file gives 0.
    return QString::number(QFileInfo(session_.folder().databasePath()).size()) + QStringLiteral("字节");
}

// Escape and the title bar's close button also arrive here, so disabling the exit button alone
// would not keep the window open.
void CompactionWindow::reject() {
    // Half a compaction has nobody to finish it: the window stays until it ends.
    if (!worker_)
        QDialog::reject();
}

void CompactionWindow::compact() {
    // A second start would replace compaction_ while the running thread still uses it.
    if (worker_)
        return;
    stateLine_->setText(QStringLiteral("正在进行数据库压缩……　"));
    compactButton_->setEnabled(false);
    exitButton_->setEnabled(false);
    renumberKeys_->setEnabled(false);
    progress_->setValue(0);
    percent_ = 0;
    renumberError_.clear();
    compactError_.clear();
    renumbered_ = false;
    const Database &db = session_.db();
    compaction_ = std::make_unique<Compaction>(db.path(), db.key());
    compaction_->setActor(db.actor());
    // Read here because widgets may be used only on the window's thread; the lambda takes the
    // value as a copy.
    const bool renumber = renumberKeys_->isChecked();
    worker_ = QThread::create([this, renumber] {
        // Called on the worker thread, so it stores the number and leaves the bar to the timer.
        auto progress = [this](int percent) { percent_ = percent; };
        try {
            if (renumber) {
                compaction_->renumber(progress);
                renumbered_ = true;
            }
        } catch (const DbError &e) {
            renumberError_ = e.message();
            // A failed renumbering ends the work here, so run() is not reached and compactError_
            // stays empty.
            return;
        } catch (const std::exception &e) {
            renumberError_ = QString::fromLocal8Bit(e.what());
            return;
        }
        try {
            compaction_->run(progress);
        } catch (const DbError &e) {
            compactError_ = e.message();
        } catch (const std::exception &e) {
            // An exception leaving the thread's function would end the program, so its text is
            // kept for finishWork().
            compactError_ = QString::fromLocal8Bit(e.what());
        }
    });
    // With this window as receiver, finishWork() runs on the window's thread, where widgets may be
    // changed.
    connect(worker_, &QThread::finished, this, &CompactionWindow::finishWork);
    progressTimer_->start();
    worker_->start();
}

void CompactionWindow::followProgress() {
    progress_->setValue(percent_);
}

void CompactionWindow::finishWork() {
    // finished is emitted just before the thread really ends, and deleting a QThread that still
    // runs crashes.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    // Stopped before the bar is set below; a later tick would put the last percentage, say 97,
    // over the final 100 or 0.
    progressTimer_->stop();
    exitButton_->setEnabled(true);
    renumberKeys_->setEnabled(true);
    if (!renumberError_.isEmpty()) {
        // As when a renumbering statement fails: the engine's words, and the
        // window may try again. Nothing was changed.
        compactButton_->setEnabled(true);
        progress_->setValue(0);
        session_.prompter().show(this, {QStringLiteral("提示"), Icon::Critical, renumberError_, Ok});
        emit workDone();
        return;
    }
    // New keys or new pages under the desk's lists: they read again.
    if (renumbered_ || compactError_.isEmpty())
        session_.announceDatabaseReplaced();
    // Renumbering may have succeeded although compaction failed: the lists were then told to
    // reload above, and the failure is still shown here.
    if (compactError_.isEmpty()) {
        progress_->setValue(100);
        sizeAfter_->setText(QStringLiteral("压缩后文件大小：") + sizeText());
        stateLine_->setText(QStringLiteral("数据库文件压缩成功！ "));
    } else {
        progress_->setValue(0);
        session_.prompter().show(
            this, {QStringLiteral("提示"), Icon::Information,
                   QStringLiteral(" 数据库压缩失败，原因可能是数据库被其它程序正在调用！"), Ok});
    }
    compaction_.reset();
    emit workDone();
}

} // namespace qm
