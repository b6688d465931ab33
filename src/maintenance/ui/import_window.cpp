/*
 * Lets the user choose a workbook, counts its rows, and imports them on request. Choosing a file
 * leads straight to a preview, which compares the rows with the stored ones and writes nothing;
 * the import button then reads the same path again and does the import. Both run on the GUI
 * thread, so the window pumps events itself to stay painted, and setRunning guards against a
 * second action or a close meanwhile. Failures of either step arrive as exceptions and become text
 * through importFailureReason.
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

QString countsText(const ImportCounts &c) {
    return QStringLiteral("读取 %1 行，导入 %2 行，跳过 %3 行（与已有记录相同）。")
        .arg(c.read)
        .arg(c.imported)
        .arg(c.skipped);
}

} // namespace

// The mode decides the title, the wording of the check box and the table WorkbookImport works on.
// CustomizeWindowHint with just the title and close hints leaves out the other title bar buttons.
ImportWindow::ImportWindow(Session &session, ImportMode mode, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      session_(session), mode_(mode) {
    setObjectName(QStringLiteral("TFrmExToAc"));
    setWindowTitle(mode == ImportMode::Drugs ? QStringLiteral("当前操作：导入药品数据")
                                             : QStringLiteral("当前操作：导入处方数据"));

    Label1 = new QLabel(kNotes, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue"));
    OpenPathF = new QPushButton(QStringLiteral("选择文件"), this);
    OpenPathF->setObjectName(QStringLiteral("OpenPathF"));
    FilePath = new QLineEdit(this);
    FilePath->setObjectName(QStringLiteral("FilePath"));
    FilePath->setReadOnly(true);
    FilePath->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
    SkipSame =
        new QCheckBox(mode == ImportMode::Drugs
                          ? QStringLiteral("跳过与已有药品相同的行（名称、规格、编码都相同）")
                          : QStringLiteral("跳过与已有处方相同的行（机号、日期、时间、姓名、处方都相同）"),
                      this);
    SkipSame->setObjectName(QStringLiteral("SkipSame"));
    SkipSame->setChecked(true);
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setWordWrap(true);
    Button1 = new QPushButton(QStringLiteral("导入数据(&I)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    BtnExit = new QPushButton(QStringLiteral("退出(&X)"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(false);
    // A range of 0 to 0 would make QProgressBar show its moving busy pattern, so the idle bar uses
    // 0 to 1 with the value 0.
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(OpenPathF);
    pathRow->addWidget(FilePath, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(BtnExit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(pathRow);
    layout->addWidget(SkipSame);
    layout->addWidget(Summary);
    layout->addLayout(buttons);
    layout->addWidget(Gauge1);
    resize(560, 300);

    connect(OpenPathF, &QPushButton::clicked, this, &ImportWindow::OpenPathFClick);
    connect(Button1, &QPushButton::clicked, this, &ImportWindow::Button1Click);
    connect(BtnExit, &QPushButton::clicked, this, &ImportWindow::reject);
}

// Escape, the title bar's close button and BtnExit all end up here. The test is needed besides the
// disabled buttons because showProgress lets user input through during an import.
void ImportWindow::reject() {
    // The import holds the database in its transaction until it ends.
    if (!running_)
        QDialog::reject();
}

void ImportWindow::OpenPathFClick() {
    const QString path =
        session_.services().files->openFile(this, QStringLiteral("选择电子表格的药品文件"), QString(),
                                            QStringLiteral("电子表格文件(*.xls *.xlsx)"));
    // Cancelling the file dialog keeps the earlier path and its summary.
    if (path.isEmpty())
        return;
    FilePath->setText(path);
    showPreview();
}

// Counts what the chosen workbook holds before anything is imported.
void ImportWindow::showPreview() {
    Summary->setText(QStringLiteral("正在读取……"));
    setRunning(true);
    // Lets the "reading" text appear before the preview blocks the thread. User input is held
    // back, so no click is handled at this point.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        // The check box plays no part in the preview: repeats are counted even if the user later
        // imports them.
        const ImportCounts c = WorkbookImport(session_.db(), mode_).preview(trimBlanks(FilePath->text()));
        Summary->setText(
            QStringLiteral("文件中有 %1 行数据，其中 %2 行与已有记录相同。").arg(c.read).arg(c.skipped));
    } catch (...) {
        Summary->setText(QStringLiteral("此文件不能导入：") + importFailureReason(std::current_exception()));
    }
    setRunning(false);
}

void ImportWindow::Button1Click() {
    Prompter &prompter = session_.prompter();
    // FilePath is read-only and filled by the file dialog, so an empty path means that no file has
    // been chosen yet.
    const QString path = trimBlanks(FilePath->text());
    if (path.isEmpty()) {
        prompter.show(this, {kCaption, Icon::Question, kNoFile, Ok});
        return;
    }
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    setRunning(true);
    try {
        const ImportCounts c = WorkbookImport(session_.db(), mode_)
                                   .run(path, SkipSame->isChecked(), [this](qint64 done, qint64 total) {
                                       return showProgress(done, total);
                                   });
        // Released before the message box, so the window is no longer marked as busy while the
        // user reads the result.
        setRunning(false);
        // With 250 rows read the bar becomes 250 of 250, full even if some rows were skipped. With
        // none read it becomes 0 of 1, since the maximum is kept at 1 or more to avoid the busy
        // pattern.
        Gauge1->setRange(0, std::max<int>(1, static_cast<int>(c.read)));
        Gauge1->setValue(static_cast<int>(c.read));
        Summary->setText(countsText(c));
        prompter.show(this, {kCaption, Icon::Question, kDone + QStringLiteral("\n\n") + countsText(c), Ok});
    } catch (...) {
        // The exception bypassed the release above, so it is repeated here; without it the window
        // could not be closed.
        setRunning(false);
        Gauge1->setRange(0, 1);
        Gauge1->setValue(0);
        const QString reason = importFailureReason(std::current_exception());
        Summary->setText(QStringLiteral("导入失败，没有导入任何数据：") + reason);
        prompter.show(
            this, {kCaption, Icon::Question,
                   kFailed + QStringLiteral("\n\n") + reason + QStringLiteral("\n没有导入任何数据。"), Ok});
    }
}

// The larger of the two counts becomes the maximum, so the bar still fits when done overtakes
// total: 120 done of an expected 100 gives 120 of 120. When both are 0 the maximum is set to 1.
bool ImportWindow::showProgress(qint64 done, qint64 total) {
    const int maximum = static_cast<int>(std::max(total, done));
    if (Gauge1->maximum() != maximum)
        Gauge1->setMaximum(std::max(1, maximum));
    Gauge1->setValue(static_cast<int>(done));
    // Repaint while the import runs; the buttons are disabled meanwhile.
    QCoreApplication::processEvents();
    // This callback has no way to cancel: the answer is true on each call.
    return true;
}

// Sets the flag that reject tests and the state of the controls together. Each call with true
// needs a matching call with false on the success and the failure path alike.
void ImportWindow::setRunning(bool running) {
    running_ = running;
    OpenPathF->setEnabled(!running);
    Button1->setEnabled(!running);
    BtnExit->setEnabled(!running);
    SkipSame->setEnabled(!running);
}

// The window lives on the stack, so it is destroyed as soon as exec returns.
void openImportWindow(Session &session, ImportMode mode, QWidget *parent) {
    ImportWindow window(session, mode, parent);
    session.services().dialogs->exec(window);
}

} // namespace qm
