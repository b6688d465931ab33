#pragma once

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace qm {

class Compaction;
class Session;

// "数据库压缩、优化": compacts data.mdb, optionally renumbering the keys first.
// The work runs on a thread and a connection of its own, so the window keeps
// repainting; the bar follows the work and reaches 100 when the compacted
// file is in place.
class CompactionWindow : public QDialog {
    Q_OBJECT
  public:
    explicit CompactionWindow(Session &session, QWidget *parent = nullptr);
    ~CompactionWindow() override;

    bool isWorking() const { return worker_ != nullptr; }

    QLabel *L3 = nullptr;
    QCheckBox *Cb1 = nullptr;
    QLabel *L1 = nullptr;
    QLabel *L2 = nullptr;
    QLabel *lbl1 = nullptr;
    QProgressBar *Pbar1 = nullptr;
    QPushButton *Btn_comp = nullptr;
    QPushButton *Btnexit = nullptr;
    QTimer *Timer1 = nullptr;

  signals:
    // The run has ended, well or not.
    void workDone();

  protected:
    void reject() override;

  private:
    void Btn_compClick();
    void Timer1Timer();
    void finishWork();
    QString sizeText() const;

    Session &session_;
    std::unique_ptr<Compaction> compaction_;
    QThread *worker_ = nullptr;
    std::atomic<int> percent_{0};
    // What the worker met; read once it has ended.
    QString renumberError_;
    QString compactError_;
    bool renumbered_ = false;
};

} // namespace qm
