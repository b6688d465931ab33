#pragma once

#include "platform/services.h"
#include "store/every_row_listing.h"
#include "store/prescription_index.h"

#include <QTabWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qm {

class Database;
class DataGrid;
class RowList;
class SlipPanel;
struct SourceListLayout;

// The three source lists left of the slip (drugs, formulas, earlier
// prescriptions). A click on a row copies data into the open slip. The three
// tabs are one design: each is built from its SourceListLayout.
class SourceTabs : public QTabWidget {
    Q_OBJECT
  public:
    // prescriptionIndex: the session's index of earlier prescriptions.
    SourceTabs(Database &db, Services services, PrescriptionIndex &prescriptionIndex, SlipPanel &slip,
               QWidget *parent = nullptr);
    ~SourceTabs() override;

    // Lists every row; run when the desk starts, by the refresh buttons and,
    // for earlier prescriptions, after every save.
    void listDrugs();
    void listFormulas();
    void listPrescriptions();
    void listAll();

    // Read again when the database file was replaced (restore, compaction).
    void forgetAndListAll();
    // Other computers wrote: each list whose rows changed shows its listing
    // again with the same row current.
    void followOthersWrites();
    // True while a listing waits for its rows to be read in the background.
    bool isWaitingForRows() const;

  private:
    QPushButton *refreshDrugs_ = nullptr;         // BtnListYp
    QPushButton *refreshFormulas_ = nullptr;      // btnListAyf
    QPushButton *refreshPrescriptions_ = nullptr; // BtnListA3
    QLineEdit *drugSearch_ = nullptr;             // Edt1
    QLineEdit *formulaSearch_ = nullptr;          // Edt2
    QLineEdit *patientSearch_ = nullptr;          // Edt3
    QLineEdit *phoneSearch_ = nullptr;            // EdtDh
    DataGrid *drugGrid_ = nullptr;                // Ypb
    DataGrid *formulaGrid_ = nullptr;             // Yfb2
    DataGrid *prescriptionGrid_ = nullptr;        // YF1
    QPlainTextEdit *formulaMemo_ = nullptr;       // mm1
    QPlainTextEdit *prescriptionMemo_ = nullptr;  // DBMemo1

    // One tab: its search texts in memory, its grid, and the listing shown now
    // (repeated when a row turns out to have been deleted meanwhile).
    struct List {
        // shared: an index the list shares with other windows (the
        // prescriptions' one); otherwise the list keeps its own.
        explicit List(const SourceListLayout &design, PrescriptionIndex *shared = nullptr);
        const SourceListLayout &design;
        PrescriptionIndex own;
        PrescriptionIndex &keys;
        RowList *rows = nullptr;
        DataGrid *grid = nullptr;
        QPlainTextEdit *memo = nullptr;
        std::function<std::vector<qint64>()> listing;
        // The listing is every row (the refresh button, a save): rows stored
        // since it was shown join its end in place.
        bool listsEveryRow = false;
        EveryRowListing everyRow;
        quint64 shownVersion = 0; // the index's version when the listing was shown
        // The shared index of every prescription is read on a worker the
        // first time, so the desk shows at once; until it is ready the
        // latest listing asked for waits and is shown then.
        bool readsInBackground = false;
        bool waiting = false;
    };

    QWidget *buildPage(List &list, QPushButton *&refresh, const std::vector<QLineEdit **> &boxes);
    void showListing(List &list, std::function<std::vector<qint64>()> listing, bool everyRow = false);
    void showEveryRow(List &list);
    // Shows the waiting listings of lists whose background read has ended.
    void showReadyListings();
    void showError(List &list, const QString &message);
    void showMemo(List &list, int row);
    void notice(const char *text);
    // The row a click acts on, or -1 after telling why there is none. A row
    // deleted since the listing is never used: the list is shown afresh.
    int rowToPick(List &list, const char *closedText, const char *emptyText);

    void pickDrug();
    void pickFormula();
    void pickPrescription();

    Database &db_;
    Services services_;
    SlipPanel &slip_;
    std::unique_ptr<List> drugs_, formulas_, prescriptions_;
    QTimer *backgroundWatch_ = nullptr;
};

} // namespace qm
