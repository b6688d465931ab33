#pragma once

#include "takings/takings_form.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qm {

class ReportViewer;
class Session;
class TakingsTableModel;

// 统计: the takings of a range by day, month, doctor or machine, as a table
// and as a chart of sums (bars) and counts (line). A bar clicked lists its
// prescriptions in the records browser; the table goes out as a workbook or
// through the print preview. The rules are TakingsForm's.
class TakingsWindow : public QDialog {
    Q_OBJECT
  public:
    // What a clicked bar does with the prescriptions of its group and the
    // days they were drawn from (none when the group has no dates).
    using OpenRecords =
        std::function<void(QWidget *parent, std::vector<qint64> ids, const std::optional<DaySpan> &days)>;

    TakingsWindow(Session &session, ReportViewer &viewer, OpenRecords openRecords, QWidget *parent = nullptr);
    ~TakingsWindow() override;

    // Where exports without a file name go (the user's documents folder).
    void setExportFolder(const QString &dir) { exportFolder_ = dir; }
    const TakingsForm &form() const { return form_; }

    // Totals the choices and shows them; false when they would not do or
    // the database failed (a message has said why).
    bool tally();
    void openGroup(int index);
    void exportTable();
    void printTable();
    // The chart as drawn, for the print and for tests; its titles and labels
    // `labelPixels` high when given, else as on the screen.
    QImage chartImage(const QSize &size, int labelPixels = 0) const;

  private:
    QComboBox *range_ = nullptr;          // CbRange
    QComboBox *grouping_ = nullptr;       // CbGroup
    QComboBox *filterKind_ = nullptr;     // CbFilter
    QDateEdit *fromDay_ = nullptr;        // date1
    QDateEdit *toDay_ = nullptr;          // date2
    QLineEdit *filterText_;               // EdtFilter
    QPushButton *countButton_ = nullptr;  // BtnTj
    QPushButton *exportButton_ = nullptr; // BtnExport
    QPushButton *printButton_ = nullptr;  // BtnPrint
    QPushButton *exitButton_ = nullptr;   // BtnExit
    QTableView *groupsTable_;             // Grid
    QChartView *chart_;                   // Chart
    QLabel *countPanel_;                  // countPanel

    QWidget *choiceRow();
    void readChoices();
    void showTable();
    void drawChart();

    Session &session_;
    ReportViewer &viewer_;
    OpenRecords openRecords_;
    std::unique_ptr<Takings> takings_;
    TakingsForm form_;
    TakingsTableModel *model_;
    QString exportFolder_;
};

// The command of the desk and the records browser: the window, modally.
void openTakingsWindow(Session &session, ReportViewer &viewer, TakingsWindow::OpenRecords openRecords,
                       QWidget *parent);

} // namespace qm
