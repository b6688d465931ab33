/*
 * Lets the user pick a workbook, tells how many of its rows repeat earlier ones, and imports them
 * on request. Choosing a file fills the read-only path box and runs a preview at once; importing
 * takes the path from that box and reads the file again, so the two share no counts. Both work on
 * the window's own thread with running_ set, which disables the buttons and keeps the window open
 * until they end. A failure of either becomes text in the summary line, and the outcome of an
 * import is also shown in a message box.
 */
#include "maintenance/ui/import_window.h"

#include "app/session.h"
#include "platform/blank_trim.h"
#include "platform/prompter.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

const QString kNotes =
    QStringLiteral("数据导入说明：\r\n"
                   "\r\n"
                   "一、本程序目录下有一个《药品导入模板》文件夹，必须按此文件夹下的模板文件\r\n"
                   "　  字段内容进行数据导入。\r\n"
                   "二、不得修改模板文件中的字段内容及格式,模板文件中不包含有标题。\r\n"
                   "三、在进行数据导入时，请确保模板文件处于关闭状态。");
const QString kCaption = QStringLiteral("提示");
const QString kNoFile = QStringLiteral("请选择要导入的模板文件 ！");
const QString kFailed = QStringLiteral("数据导入失败，请检查模板文件是否正确或模板文件是否处于打开状态 ！");
const QString kDone = QStringLiteral("数据导入成功 ！");

// Each row read is either imported or skipped, so the three numbers agree: 10 read with 3 skipped
// gives 7 imported.
QString countsText(const ImportCounts &c) {
    return QStringLiteral("读取 %1 行，导入 %2 行，跳过 %3 行（与已有记录相同）。")
        .arg(c.read)
        .arg(c.imported)
        .arg(c.skipped);
}

} // namespace

ImportWindow::ImportWindow(Session &session, ImportMode mode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      session_(session), mode_(mode) {
    setObjectName(QStringLiteral("TFrmExToAc"));
    setWindowTitle(mode == ImportMode::Drugs ? QStringLiteral("当前操作：导入药品数据")
                                             : QStringLiteral("当前操作：导入处方数据"));

    notes_ = new QLabel(kNotes, this);
    notes_->setObjectName(QStringLiteral("Label1"));
    notes_->setStyleSheet(QStringLiteral("color: blue"));
    chooseFileButton_ = new QPushButton(QStringLiteral("选择文件"), this);
    chooseFileButton_->setObjectName(QStringLiteral("OpenPathF"));
    filePath_ = new QLineEdit(this);
    filePath_->setObjectName(QStringLiteral("FilePath"));
    filePath_->setReadOnly(true);
    filePath_->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
    skipRepeated_ =
        new QCheckBox(mode == ImportMode::Drugs
                          ? QStringLiteral("跳过与已有药品相同的行（名称、规格、编码都相同）")
                          : QStringLiteral("跳过与已有处方相同的行（机号、日期、时间、姓名、处方都相同）"),
                      this);
    skipRepeated_->setObjectName(QStringLiteral("SkipSame"));
    // Ticked at first, so repeats are left out unless the user asks for them.
    skipRepeated_->setChecked(true);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setWordWrap(true);
    importButton_ = new QPushButton(QStringLiteral("导入数据(&I)"), this);
    importButton_->setObjectName(QStringLiteral("Button1"));
    exitButton_ = new QPushButton(QStringLiteral("退出(&X)"), this);
    exitButton_->setObjectName(QStringLiteral("BtnExit"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Gauge1"));
    progress_->setTextVisible(false);
    // The range is never 0 to 0, which Qt draws as a moving busy bar; 0 to 1 at value 0 is an
    // empty one.
    progress_->setRange(0, 1);
    progress_->setValue(0);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(chooseFileButton_);
    pathRow->addWidget(filePath_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(importButton_);
    buttons->addWidget(exitButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(notes_);
    layout->addLayout(pathRow);
    layout->addWidget(skipRepeated_);
    layout->addWidget(summary_);
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    resize(560, 300);

    connect(chooseFileButton_, &QPushButton::clicked, this, &ImportWindow::chooseFile);
    connect(importButton_, &QPushButton::clicked, this, &ImportWindow::importRows);
    // Goes to reject() as Esc and the title bar's close button do, so one check there covers every
    // way out.
    connect(exitButton_, &QPushButton::clicked, this, &ImportWindow::reject);
}

// Esc and the title bar still work while the buttons are disabled, and showProgress() lets such
// input in during an import. Without this check the window could close while run() is still
// calling back into it.
void ImportWindow::reject() {
    // The import holds the database in its transaction until it ends.
    if (!running_)
        QDialog::reject();
}

void ImportWindow::chooseFile() {
    const QString path =
        session_.services().files->openFile(this, QStringLiteral("选择电子表格的药品文件"), QString(),
                                            QStringLiteral("电子表格文件(*.xls *.xlsx)"));
    // With no path returned, the earlier choice and its summary stay as they were.
    if (path.isEmpty())
        return;
    filePath_->setText(path);
    showPreview();
}

// Counts what the chosen workbook holds before anything is imported.
void ImportWindow::showPreview() {
    summary_->setText(QStringLiteral("正在读取……"));
    setRunning(true);
    // Paints the reading notice and the disabled buttons now, because preview() blocks this
    // thread. User input is kept out, so no click is handled before the reading starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        // The count does not depend on the check box: repeats are counted here even if the user
        // then chooses to import them.
        const ImportCounts c = WorkbookImport(session_.db(), mode_).preview(trimBlanks(filePath_->text()));
        summary_->setText(
            QStringLiteral("文件中有 %1 行数据，其中 %2 行与已有记录相同。").arg(c.read).arg(c.skipped));
    } catch (...) {
        summary_->setText(QStringLiteral("此文件不能导入：") + importFailureReason(std::current_exception()));
    }
    // Reached after a failure too, since the handler above takes every exception; otherwise the
    // window could not be closed.
    setRunning(false);
}

void ImportWindow::importRows() {
    Prompter &prompter = session_.prompter();
    const QString path = trimBlanks(filePath_->text());
    // The import button is enabled from the start, so it can be pressed before a file has been
    // chosen.
    if (path.isEmpty()) {
        prompter.show(this, {kCaption, Icon::Question, kNoFile, Ok});
        return;
    }
    progress_->setRange(0, 1);
    progress_->setValue(0);
    setRunning(true);
    try {
        // The file is read afresh here, so changes saved since the preview are imported as they
        // now stand. The callback may hold this window, because run() returns before this method
        // does.
        const ImportCounts c = WorkbookImport(session_.db(), mode_)
                                   .run(path, skipRepeated_->isChecked(), [this](qint64 done, qint64 total) {
                                       return showProgress(done, total);
                                   });
        setRunning(false);
        // Fills the bar from the rows read, not from the total the file declared: with 1000
        // declared and 950 read it ends at 950 of 950. With no rows the range is 0 to 1 and the
        // bar stays empty.
        progress_->setRange(0, std::max<int>(1, static_cast<int>(c.read)));
        progress_->setValue(static_cast<int>(c.read));
        summary_->setText(countsText(c));
        prompter.show(this, {kCaption, Icon::Question, kDone + QStringLiteral("\n\n") + countsText(c), Ok});
    } catch (...) {
        setRunning(false);
        progress_->setRange(0, 1);
        progress_->setValue(0);
        const QString reason = importFailureReason(std::current_exception());
        summary_->setText(QStringLiteral("导入失败，没有导入任何数据：") + reason);
        prompter.show(
            this, {kCaption, Icon::Question,
                   kFailed + QStringLiteral("\n\n") + reason + QStringLiteral("\n没有导入任何数据。"), Ok});
    }
}

bool ImportWindow::showProgress(qint64 done, qint64 total) {
    // The declared total can be too low, so the maximum grows with the work: 120 done of 100
    // declared gives 120. When both are 0 the maximum is set to 1, which avoids the busy bar.
    const int maximum = static_cast<int>(std::max(total, done));
    if (progress_->maximum() != maximum)
        progress_->setMaximum(std::max(1, maximum));
    progress_->setValue(static_cast<int>(done));
    // Repaint while the import runs; the buttons are disabled meanwhile.
    QCoreApplication::processEvents();
    // The answer is the same for every row, as this window offers no way to stop an import
    // halfway.
    return true;
}

// Keeps the flag and the controls in step: the flag is what reject() asks, the controls keep a
// second read from starting. It is a plain switch and does not nest, so each true needs one false
// after it on every path.
void ImportWindow::setRunning(bool running) {
    running_ = running;
    chooseFileButton_->setEnabled(!running);
    importButton_->setEnabled(!running);
    exitButton_->setEnabled(!running);
    skipRepeated_->setEnabled(!running);
}

void openImportWindow(Session &session, ImportMode mode, QWidget *parent) {
    ImportWindow window(session, mode, parent);
    session.services().dialogs->exec(window);
}

} // namespace qm
