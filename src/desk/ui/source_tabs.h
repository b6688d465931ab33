#pragma once

#include "store/search_keys.h"
#include "platform/services.h"

#include <QTabWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class Database;
class LazyRowModel;
class SlipPanel;
class DataGrid;

// Pg1: the three source lists left of the slip (drugs, formulas, earlier
// prescriptions). A click on a row copies data into the open slip.
class SourceTabs : public QTabWidget {
    Q_OBJECT
  public:
    SourceTabs(Database &db, Services services, SlipPanel &slip, QWidget *parent = nullptr);

    // The list-all commands; also run when the desk starts, and the last one after every save.
    void listDrugs();
    void listFormulas();
    void listPrescriptions();
    void listAll();

    // The filters, run on every change of their search box.
    void filterDrugs();
    void filterFormulas();
    void filterPrescriptionsByName();
    void filterPrescriptionsByTel();

    // Clicks on the grids.
    void pickDrug();
    void pickFormula();
    void pickPrescription();

    QPushButton *BtnListYp, *btnListAyf, *BtnListA3;
    QLineEdit *Edt1, *Edt2, *Edt3, *EdtDh;
    DataGrid *Ypb, *Yfb2, *YF1;
    QPlainTextEdit *mm1, *DBMemo1;

  private:
    // One list: its search texts in memory and the grid that shows the rows.
    struct List {
        explicit List(SourceListSql sql) : own(std::move(sql)), keys(own) {}
        // A list over an index shared with other windows.
        explicit List(SearchKeys &shared) : own(SourceListSql{}), keys(shared) {}
        SearchKeys own;
        SearchKeys &keys;
        DataGrid *grid = nullptr;
    };
    QWidget *drugPage();
    QWidget *formulaPage();
    QWidget *prescriptionPage();
    template <typename Rows> void showList(List &list, Rows rows);
    void showError(List &list, const QString &message);
    void notice(const char *text);
    void showMemo(QPlainTextEdit *memo, DataGrid *grid, const char *field, int row);

    Database &db_;
    Services services_;
    SlipPanel &slip_;
    List drugs_, formulas_, prescriptions_;
};

} // namespace qm
