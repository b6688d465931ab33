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

  signals:
    // The run has ended, well or not.
    void workDone();

  protected:
    void reject() override;

  private:
    void compact();
    void followProgress();
    void finishWork();
    QString sizeText() const;

    QLabel *stateLine_ = nullptr;          // L3
    QCheckBox *renumberKeys_ = nullptr;    // Cb1
    QLabel *sizeBefore_ = nullptr;         // L1
    QLabel *sizeAfter_ = nullptr;          // L2
    QLabel *progressCaption_ = nullptr;    // lbl1
    QProgressBar *progress_ = nullptr;     // Pbar1
    QPushButton *compactButton_ = nullptr; // Btn_comp
    QPushButton *exitButton_ = nullptr;    // Btnexit
    QTimer *progressTimer_ = nullptr;      // Timer1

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
