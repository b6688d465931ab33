#pragma once

#include <QFrame>

class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace qm {

class Database;
class Prompter;
class SlipPanel;
class TermListModel;

// The pick-list of stock phrases lying on the slip (object name PnList). One of the five
// buttons beside the slip's fields opens it for its kind; a click on a phrase
// writes it into that field. It stays open for further picks until closed.
class TermPickList : public QFrame {
    Q_OBJECT
  public:
    TermPickList(Database &db, Prompter &prompter, SlipPanel &slip);

    static constexpr QSize kSize{230, 300};

    void openDiagnoses();
    void openAddresses();
    void openSymptoms();
    void openAdvice();
    void openHistories();
    void filterByInitials();
    void pickTerm(const QModelIndex &index);
    void closeList();

    // The column title the grid shows now.
    QString columnTitle() const;

  private:
    QPushButton *closeButton_; // BtnExit2
    QLineEdit *search_;        // EdtList
    QTableView *termsGrid_;    // DbGList
    QLineEdit *listedKind_;    // Flag1: the kind now listed; never shown

    enum class Placement { Below, Above };
    void openFor(const QString &kind, const QString &title, QToolButton *button, Placement placement);
    void setTarget(const QString &kind, const QString &text);
    QString targetText(const QString &kind) const;
    void showDbError(const QString &message);

    Database &db_;
    Prompter &prompter_;
    SlipPanel &slip_;
    TermListModel *model_;
    QWidget *filling_ = nullptr; // the field of the kind listed
};

} // namespace qm
