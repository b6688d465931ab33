/*
 * Shows the audit log in a dialog with filter fields, a table and an export button. The table
 * model holds no rows of its own: it asks the AuditLogView for a record as each cell is painted,
 * and the export reads the same view. After each successful search the model must be reset and the
 * count refreshed, as neither follows the view by itself. Database errors while opening go to
 * openAuditLog, and those of a later search are shown by search.
 */
#include "admin/ui/audit_log_window.h"

#include "app/session.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/workbook/workbook_writer.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace qm {

// The listed entries as the grid reads them: cells made when painted.
class AuditEntriesModel : public QAbstractTableModel {
  public:
    // Keeps a reference to the window's view, so the model must not be used after the window's
    // members are gone.
    explicit AuditEntriesModel(AuditLogView &view, QObject *parent)
        : QAbstractTableModel(parent), view_(view) {}
    int rowCount(const QModelIndex &parent = {}) const override {
        // A valid parent is a cell, and cells of a flat table have no children; without this the
        // model would describe a tree.
        return parent.isValid() ? 0 : view_.count();
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(AuditLogView::headings().size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // The tooltip repeats the cell's text, so a summary cut off by its column can be read by
        // hovering.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        try {
            // Painting a row outside the block held reads the database here. The exception has to
            // stop in this method, because Qt does not support exceptions passing through its
            // event handling.
            return AuditLogView::cells(view_.entry(index.row())).value(index.column());
        } catch (const DbError &) {
            // Painting shows no message; the next search says what failed.
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return AuditLogView::headings().value(section);
        return {};
    }
    // The view already holds the new keys when this runs, so the empty reset only makes the table
    // ask again for its row count and cells. Call it right after a successful search, before
    // events are handled, or the table could ask for rows beyond a shorter list.
    void reload() {
        beginResetModel();
        endResetModel();
    }

  private:
    AuditLogView &view_;
};

namespace {

QLineEdit *dayEdit(QWidget *parent, const char *name) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(QStringLiteral("年-月-日"));
    // Exactly the length of a full date such as 2024-03-15.
    edit->setMaxLength(10);
    return edit;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// userChoices and the first search both read the database, so construction can throw DbError.
// Build the window inside a try block, as openAuditLog does.
AuditLogWindow::AuditLogWindow(Session &session, QWidget *parent)
    : QDialog(parent), session_(session), view_(session.db()) {
    setObjectName(QStringLiteral("TFrmAuditLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    fromDay_ = dayEdit(this, "DateFrom");
    toDay_ = dayEdit(this, "DateTo");
    user_ = new QComboBox(this);
    user_->setObjectName(QStringLiteral("UserBox"));
    // Editable, so a name that the manager table does not list can still be searched for.
    user_->setEditable(true);
    user_->addItems(view_.userChoices());
    action_ = new QComboBox(this);
    action_->setObjectName(QStringLiteral("ActionBox"));
    action_->addItems(AuditLogView::actionChoices());
    patient_ = new QLineEdit(this);
    patient_->setObjectName(QStringLiteral("Patient"));
    searchButton_ = button(this, "BtnSearch", QStringLiteral("查询"));
    exportButton_ = button(this, "BtnExport", QStringLiteral("导出"));
    exitButton_ = button(this, "BtnExit", QStringLiteral("退出"));
    // Makes Enter in a text field run the search rather than press another button.
    searchButton_->setDefault(true);
    entries_ = new QTableView(this);
    entries_->setObjectName(QStringLiteral("Grid"));
    model_ = new AuditEntriesModel(view_, this);
    entries_->setModel(model_);
    entries_->setSelectionBehavior(QAbstractItemView::SelectRows);
    entries_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entries_->horizontalHeader()->setStretchLastSection(true);
    entries_->verticalHeader()->hide();
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("LblCount"));

    auto *filters = new QHBoxLayout;
    const auto add = [&](const QString &caption, QWidget *field) {
        filters->addWidget(new QLabel(caption, this));
        filters->addWidget(field);
    };
    add(QStringLiteral("日期从"), fromDay_);
    add(QStringLiteral("到"), toDay_);
    add(QStringLiteral("用户"), user_);
    add(QStringLiteral("操作"), action_);
    add(QStringLiteral("患者姓名"), patient_);
    filters->addWidget(searchButton_);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(count_);
    bottom->addStretch();
    bottom->addWidget(exportButton_);
    bottom->addWidget(exitButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(entries_);
    layout->addLayout(bottom);
    resize(960, 560);

    connect(searchButton_, &QPushButton::clicked, this, &AuditLogWindow::search);
    connect(exportButton_, &QPushButton::clicked, this, &AuditLogWindow::exportEntries);
    connect(exitButton_, &QPushButton::clicked, this, &AuditLogWindow::reject);
    // The folder handed to the export; the home folder serves when the system names no documents
    // folder.
    exportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();
    // Runs with the default filter, so the window opens with entries already listed. The model is
    // reset and the count set in the same order as in search.
    view_.search({});
    model_->reload();
    count_->setText(view_.countText());
}

AuditLogWindow::~AuditLogWindow() = default;

// Trimming turns a field holding only blanks into an empty one. The action is taken as it is,
// since that box offers fixed choices only, and the view itself clears the one for every action.
AuditFilter AuditLogWindow::typed() const {
    return {fromDay_->text().trimmed(), toDay_->text().trimmed(), user_->currentText().trimmed(),
            action_->currentText(), patient_->text().trimmed()};
}

void AuditLogWindow::search() {
    const AuditFilter filter = typed();
    // Stops before the view is touched, so the table keeps the list of the last good search while
    // the user corrects the dates.
    if (const QString problem = AuditLogView::filterProblem(filter); !problem.isEmpty()) {
        session_.prompter().notice(this, QStringLiteral("提示"), problem);
        return;
    }
    try {
        view_.search(filter);
    } catch (const DbError &e) {
        session_.prompter().show(this, {programTitle(), Icon::Critical, e.explained(), Ok});
        // No reset is needed here: a failed query leaves the view's keys as they were, so the
        // table and the count still agree with it.
        return;
    }
    model_->reload();
    count_->setText(view_.countText());
}

// Exports the result of the last successful search. Filter fields changed since then have no
// effect until the search runs again.
void AuditLogWindow::exportEntries() {
    const Services &s = session_.services();
    ExportGrid grid({s.prompter, s.launcher, s.clock, exportFolder_, this, s.files});
    grid.useListSettings();
    view_.exportTo(grid);
}

// Covers construction as well as the run of the dialog: if the first queries fail, no window
// appears and the message is shown over parent.
void openAuditLog(Session &session, QWidget *parent) {
    try {
        AuditLogWindow window(session, parent);
        session.services().dialogs->exec(window);
    } catch (const DbError &e) {
        session.prompter().show(parent, {programTitle(), Icon::Critical, e.explained(), Ok});
    }
}

} // namespace qm
