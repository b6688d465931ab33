#pragma once

#include "platform/money.h"
#include "records/record_list.h"

#include <QDialog>

#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTextEdit;
class QTimer;
class QToolButton;

namespace qm {

class DataGrid;
class ReportViewer;
class RowList;
class Session;

// The records browser: stored prescriptions listed, searched, counted and
// totalled, one read in a panel laid out like the slip, a follow-up note
// saved, rows deleted, the current one printed again and the list exported.
// The rules are RecordList's; this window wires them to its controls.
class RecordsBrowser : public QDialog {
    Q_OBJECT
  public:
    RecordsBrowser(Session &session, ReportViewer &viewer, QWidget *parent = nullptr);

    // Where exports without a file name go (the user's documents folder).
    void setExportFolder(const QString &dir) { exportFolder_ = dir; }

    void listAll();
    void searchByName();
    void searchByTel();
    void searchByDoctor();
    void searchByDates();
    void saveFollowUp();
    void deleteOne();
    void deleteAll();
    void printRecord();
    void exportList();
    // 打印存档: the copies kept of the current record, newest first; what its
    // menu lists, each opened with the desktop's PDF reader.
    QStringList archivedCopies() const;
    void fillArchiveMenu();
    // Lists the given rows, as the takings window picked them for a group,
    // with the days they were drawn from in the date boxes when given.
    void listKeys(std::vector<qint64> ids, const QDate &first = {}, const QDate &last = {});
    // 统计: the takings window, whose groups open browsers of their own.
    void openTakings();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QToolButton *toFirst_ = nullptr;         // NavFirst
    QToolButton *toPrior_ = nullptr;         // NavPrior
    QToolButton *toNext_ = nullptr;          // NavNext
    QToolButton *toLast_ = nullptr;          // NavLast
    QPushButton *showAllButton_ = nullptr;   // btnListAllRec
    QPushButton *deleteButton_ = nullptr;    // BtnDel
    QPushButton *deleteAllButton_ = nullptr; // btnDelAll
    QPushButton *printButton_ = nullptr;     // btnPrint
    QPushButton *exportButton_ = nullptr;    // BtnDBtoExcel
    QPushButton *takingsButton_ = nullptr;   // BtnTj
    QPushButton *exitButton_ = nullptr;      // BtnExit
    QLineEdit *patientSearch_ = nullptr;     // Hzpy
    QLineEdit *phoneSearch_ = nullptr;       // EdtTel
    QLineEdit *doctorSearch_ = nullptr;      // Edt2
    QDateEdit *fromDay_ = nullptr;           // date1
    QDateEdit *toDay_ = nullptr;             // date2
    QPushButton *runDateSearch_;             // BtnTj3
    DataGrid *recordsGrid_;                  // Ycf
    QLabel *slipTitle_ = nullptr;            // LBbt
    QLabel *patientName_ = nullptr;          // Name1
    QLabel *patientSex_ = nullptr;           // Sex
    QLabel *patientAge_ = nullptr;           // Old
    QLabel *visitDay_ = nullptr;             // Date3
    QLabel *patientPhone_ = nullptr;         // Tel1
    QLabel *patientAddress_ = nullptr;       // Address
    QLabel *symptoms_ = nullptr;             // Lczz1
    QLabel *history_ = nullptr;              // Jws1
    QLabel *diagnosis_ = nullptr;            // zd
    QLabel *fee_ = nullptr;                  // Price
    QLabel *doctor_ = nullptr;               // Doctor
    QLineEdit *followUp_;                    // Hfqk1
    QPushButton *saveFollowUpButton_;        // BtnSave
    QTextEdit *prescription_;                // Memo1
    QPlainTextEdit *remarks_;                // Bz
    QLabel *countPanel_ = nullptr;           // countPanel
    QLabel *amountPanel_ = nullptr;          // amountPanel
    QProgressBar *progress_;                 // Gauge1
    QPushButton *archiveButton_ = nullptr;   // btnPrintArchive

    // The mark on the rows saved although the caution check asked.
    void markOverriddenPrescriptions();
    QWidget *toolRow();
    QWidget *searchRow();
    QWidget *detailPanel();
    // Lists, and empties the search boxes other than the one searched by
    // (all of them for a listing of every record or of a date range).
    void list(const std::function<RecordListing()> &listing, QLineEdit *searchedBy = nullptr);
    // Shows the listing now, or once every row is read when a read runs.
    void showListing(const std::function<RecordListing()> &listing);
    // Called while the rows are read: the count read so far, then the
    // listing asked for last.
    void watchReading();
    // The listing's rows, count and sum in the list.
    void showListed(RecordListing l);
    // Other computers wrote: the listing shown is made again, the same
    // record current and a follow-up note being typed kept.
    void followOthersWrites();
    void clearPanel();
    void placeGauge();
    void showTotals();
    void showCurrent(int row);
    void enableButtons();
    void dbFailed(const QString &message);
    QString currentNumber() const; // the current record's 序号, empty with none

    Session &session_;
    ReportViewer &viewer_;
    RecordList records_;
    RowList *list_ = nullptr;
    qint64 count_ = 0;
    std::function<RecordListing()> listing_; // the listing shown
    std::function<RecordListing()> waiting_; // the listing asked for while the rows are read
    QTimer *readWatch_ = nullptr;
    quint64 shownVersion_ = 0; // the index's version when it was shown
    Money amount_ = 0;
    QString exportFolder_;
    bool exporting_ = false;
    QStatusBar *stat1_ = nullptr;
    QMenu *archiveMenu_ = nullptr;
};

// The desk's command: the browser, modally, freed when it closes.
void openRecordsBrowser(Session &session, ReportViewer &viewer, QWidget *parent);
// The browser listing just the given rows, the days they come from in its date boxes.
void openRecordsBrowserOn(Session &session, ReportViewer &viewer, QWidget *parent, std::vector<qint64> ids,
                          const QDate &first = {}, const QDate &last = {});

} // namespace qm
