/*
 * Fills three tabs with drugs, stored formulas and earlier prescriptions, and copies the clicked
 * row into the open slip. Each tab is a List described by a static SourceListLayout, so
 * buildPage() and showListing() serve all three. The refresh button and typing in a search box
 * both end in showListing(), which refreshes the search texts, obtains the rows and hands them to
 * the RowList; the listing is kept so that it can be run again. Prescriptions load in the
 * background, and a timer runs their kept listing once they are ready. A click on a grid passes
 * rowToPick() before the slip is touched.
 */
#include "desk/ui/source_tabs.h"

#include "desk/ui/slip_panel.h"
#include "platform/db/database.h"
#include "platform/line_breaks.h"
#include "platform/money.h"
#include "platform/prompter.h"
#include "store/reference_rows.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"
#include "widgets/row_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qm {

// What makes one source tab: its grid, its search boxes and the memo that
// shows the current row's long text.
struct SourceListLayout {
    struct Search {
        const char *box;
        const char *label;
        const char *hint = nullptr;
        int column; // which search text of SourceListSql::keys
        MatchFrom from;
    };
    const char *tab;
    const char *grid;
    const char *refresh;
    const char *gridHint = nullptr;
    SourceListSql sql;
    QList<GridColumn> columns;
    std::vector<Search> searches;
    const char *memo = nullptr;
    const char *memoField = nullptr;
};

namespace {

// The blanks before "用法:" when a click on a drug adds its usage line.
constexpr int kSlipUsageIndent = 4;

const char *const kGridHint = "在验方列表中单击验方记录，可加入处方表中";

QString str(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// No memo is named, so this tab shows the grid alone. pickDrug() reads 名称, 规格 and 用法 by these
// names, so a renamed field has to change there too.
const SourceListLayout &drugListLayout() {
    static const SourceListLayout design{
        .tab = "调药品(F3)",
        .grid = "Ypb",
        .refresh = "BtnListYp",
        .gridHint = nullptr,
        .sql = drugListSql(),
        .columns = {{str("名称"), str("药品名称"), 113},
                    {str("单位"), {}, 32},
                    {str("规格"), {}, 80},
                    {str("用法"), {}, 120}},
        .searches = {
            {.box = "Edt1", .label = "按药品拼音、规格查询", .column = 0, .from = MatchFrom::Anywhere}}};
    return design;
}

const SourceListLayout &formulaListLayout() {
    static const SourceListLayout design{
        .tab = "调验方(F4)",
        .grid = "Yfb2",
        .refresh = "btnListAyf",
        .gridHint = kGridHint,
        .sql = formulaListSql(),
        .columns = {{str("名称"), {}, 77}, {str("诊断"), {}, 103}, {str("验方"), {}, 164, CellKind::Memo}},
        .searches =
            {{.box = "Edt2", .label = "按验方拼音、诊断查询", .column = 0, .from = MatchFrom::Anywhere}},
        .memo = "mm1",
        .memoField = "验方"};
    return design;
}

// 处方 is the memo's field but no grid column, so the row has to carry it besides the columns
// listed; pickPrescription() reads it and the other fields by name. The name search looks anywhere
// in its text, the telephone search from the start.
const SourceListLayout &prescriptionListLayout() {
    static const SourceListLayout design{.tab = "调原方(F5)",
                                         .grid = "YF1",
                                         .refresh = "BtnListA3",
                                         .gridHint = kGridHint,
                                         .sql = prescriptionListSql(),
                                         .columns = {{str("姓名"), {}, 60},
                                                     {str("性别"), {}, 37},
                                                     {str("年龄"), {}, 32},
                                                     {str("日期"), str("就诊日期"), 81},
                                                     {str("诊断"), {}, 117},
                                                     {str("临床症状"), {}, 99},
                                                     {str("既往史"), {}, 102},
                                                     {str("备注"), str("医嘱"), 106},
                                                     {str("医生"), {}, 56},
                                                     {str("收费"), {}, 53, CellKind::Money},
                                                     {str("拼音"), {}, 44},
                                                     {str("住址"), {}, 86},
                                                     {str("电话"), {}, 108}},
                                         .searches = {{.box = "Edt3",
                                                       .label = "按拼音查询",
                                                       .hint = "按姓名、拼音、性别查询",
                                                       .column = prescription_key::NameText,
                                                       .from = MatchFrom::Anywhere},
                                                      {.box = "EdtDh",
                                                       .label = "按电话查询",
                                                       .column = prescription_key::Tel,
                                                       .from = MatchFrom::Start}},
                                         .memo = "DBMemo1",
                                         .memoField = "处方"};
    return design;
}

// Replaces the whole text of the prescription as one step the editor can undo.
void replaceText(QTextEdit *edit, const QString &text) {
    // setPlainText() would clear the undo history; typing over a selection of the whole document
    // keeps it.
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

} // namespace

// With a shared index, keys is taken from it and own gets an empty SourceListSql; without one, own
// is made from the tab's statements and keys is taken from own. Only the prescriptions tab is
// given a shared index.
SourceTabs::List::List(const SourceListLayout &design, PrescriptionIndex *shared)
    : design(design), own(shared ? SourceListSql{} : design.sql), keys(shared ? *shared : own) {}

SourceTabs::SourceTabs(Database &db, Services services, PrescriptionIndex &prescriptionIndex, SlipPanel &slip,
                       QWidget *parent)
    : QTabWidget(parent), db_(db), services_(services), slip_(slip),
      drugs_(std::make_unique<List>(drugListLayout())),
      formulas_(std::make_unique<List>(formulaListLayout())),
      prescriptions_(std::make_unique<List>(prescriptionListLayout(), &prescriptionIndex)),
      backgroundWatch_(new QTimer(this)) {
    setObjectName(QStringLiteral("Pg1"));
    prescriptions_->readsInBackground = true;
    backgroundWatch_->setInterval(40);
    connect(backgroundWatch_, &QTimer::timeout, this, &SourceTabs::showReadyListings);
    buildPage(*drugs_, refreshDrugs_, {&drugSearch_});
    buildPage(*formulas_, refreshFormulas_, {&formulaSearch_});
    buildPage(*prescriptions_, refreshPrescriptions_, {&patientSearch_, &phoneSearch_});
    drugGrid_ = drugs_->grid;
    formulaGrid_ = formulas_->grid;
    prescriptionGrid_ = prescriptions_->grid;
    formulaMemo_ = formulas_->memo;
    prescriptionMemo_ = prescriptions_->memo;
    connect(drugGrid_, &DataGrid::cellClicked, this, &SourceTabs::pickDrug);
    connect(formulaGrid_, &DataGrid::cellClicked, this, &SourceTabs::pickFormula);
    connect(prescriptionGrid_, &DataGrid::cellClicked, this, &SourceTabs::pickPrescription);
}

SourceTabs::~SourceTabs() = default;

// Makes one tab from its layout and gives back its button through refresh and its search boxes
// through boxes. boxes needs one pointer for each entry of design.searches, in the same order,
// because it is indexed without a check; the prescriptions tab passes two, name first, then
// telephone.
QWidget *SourceTabs::buildPage(List &list, QPushButton *&refresh, const std::vector<QLineEdit **> &boxes) {
    const SourceListLayout &design = list.design;
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    refresh = new QPushButton(QStringLiteral("刷新"), page);
    refresh->setObjectName(QString::fromLatin1(design.refresh));
    top->addWidget(refresh);
    connect(refresh, &QPushButton::clicked, this, [this, &list] { showEveryRow(list); });
    for (std::size_t i = 0; i < design.searches.size(); ++i) {
        const SourceListLayout::Search &search = design.searches[i];
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(search.box));
        if (search.hint)
            edit->setToolTip(str(search.hint));
        auto *caption = new QLabel(str(search.label), page);
        caption->setBuddy(edit);
        top->addWidget(caption);
        top->addWidget(edit, 1);
        *boxes[i] = edit;
        // The filter runs on every change of the box's text.
        connect(edit, &QLineEdit::textChanged, this, [this, &list, &search](const QString &text) {
            // text is captured by value because this listing is stored and may run later, after a
            // background read or when others' writes are followed.
            showListing(list,
                        [&list, &search, text] { return list.keys.match(search.column, text, search.from); });
        });
    }
    layout->addLayout(top);

    list.rows = new RowList(db_, *services_.prompter, design.sql.row, design.columns, design.grid, page);
    list.grid = list.rows->grid();
    if (design.gridHint)
        list.grid->setToolTip(str(design.gridHint));
    // The search texts are read afresh at the next listing.
    connect(list.rows, &RowList::failed, this, [&list] {
        list.keys.forget();
        list.everyRow.left();
    });
    if (design.memo) {
        // The grid over the memo, with a splitter the user can move.
        list.memo = new QPlainTextEdit(page);
        list.memo->setObjectName(QString::fromLatin1(design.memo));
        list.memo->setReadOnly(true);
        auto *splitter = new QSplitter(Qt::Vertical, page);
        splitter->addWidget(list.grid);
        splitter->addWidget(list.memo);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 1);
        splitter->setChildrenCollapsible(false);
        layout->addWidget(splitter, 1);
        connect(list.grid, &DataGrid::currentRowChanged, this,
                [this, &list](int row) { showMemo(list, row); });
    } else {
        layout->addWidget(list.grid, 1);
    }
    addTab(page, str(design.tab));
    return page;
}

void SourceTabs::showEveryRow(List &list) {
    showListing(
        list, [&list] { return list.keys.all(); }, true);
}

// A listing: bring the search texts up to date, take the rows, show the first.
void SourceTabs::showListing(List &list, std::function<std::vector<qint64>()> listing, bool everyRow) {
    // Kept for showReadyListings(), followOthersWrites() and rowToPick(), which run it again. The
    // parameter is taken by value because some callers pass list.listing itself, which is
    // overwritten here.
    list.listing = std::move(listing);
    list.listsEveryRow = everyRow;
    // While the background read is going on, the listing is only stored and the timer started. A
    // newer one overwrites it: if the user types a and then ab during the read, only ab is listed
    // when it ends.
    if (list.readsInBackground) {
        list.keys.refreshInBackground(db_);
        if (list.keys.isLoading()) {
            list.waiting = true;
            backgroundWatch_->start();
            return;
        }
    }
    std::optional<std::vector<qint64>> added;
    std::vector<qint64> listed;
    try {
        list.keys.refresh(db_);
        // For a full listing, rowsToAppend() may be able to give just the rows to add to those
        // already showing. No value means the whole listing has to be taken; an empty vector still
        // counts as an answer and goes the append way.
        if (everyRow)
            added = list.everyRow.rowsToAppend(list.keys);
        if (!added)
            listed = list.listing();
    } catch (const DbError &e) {
        showError(list, e.explained());
        return;
    }
    // This comes before the rows are handed over: should RowList report failed while showing them,
    // the handler in buildPage() has the last word with forget() and left().
    if (everyRow)
        list.everyRow.shown(list.keys);
    else
        list.everyRow.left();
    list.shownVersion = list.keys.version();
    if (added)
        list.rows->showAppended(*added);
    else
        list.rows->showRows(std::move(listed));
}

bool SourceTabs::isWaitingForRows() const {
    return drugs_->waiting || formulas_->waiting || prescriptions_->waiting;
}

// Looks at the lists whose listing was put off. One still loading is left for the next tick, 40 ms
// later; one that is ready gets its stored listing run, with the every-row flag it was first asked
// with.
void SourceTabs::showReadyListings() {
    bool waiting = false;
    for (List *list : {drugs_.get(), formulas_.get(), prescriptions_.get()}) {
        if (!list->waiting)
            continue;
        if (list->keys.isLoading()) {
            waiting = true;
            continue;
        }
        list->waiting = false;
        showListing(*list, list->listing, list->listsEveryRow);
    }
    if (!waiting)
        backgroundWatch_->stop();
}

// A failed statement leaves its list empty until the next listing.
void SourceTabs::showError(List &list, const QString &message) {
    list.rows->fail(message);
}

// A negative row means no current row and empties the memo. Connected only for layouts that name a
// memo, as list.memo is made only for them.
void SourceTabs::showMemo(List &list, int row) {
    list.memo->setPlainText(
        row < 0 ? QString()
                : editorLineBreaks(list.grid->rows()->value(row, str(list.design.memoField)).toString()));
}

void SourceTabs::listDrugs() {
    refreshDrugs_->click();
}

void SourceTabs::listFormulas() {
    refreshFormulas_->click();
}

void SourceTabs::listPrescriptions() {
    refreshPrescriptions_->click();
}

void SourceTabs::listAll() {
    listDrugs();
    listFormulas();
    listPrescriptions();
}

void SourceTabs::forgetAndListAll() {
    for (List *list : {drugs_.get(), formulas_.get(), prescriptions_.get()})
        list->keys.forget();
    listAll();
}

void SourceTabs::followOthersWrites() {
    for (List *list : {drugs_.get(), formulas_.get(), prescriptions_.get()}) {
        // A list not yet asked for stays as it is, and one still waiting will be brought up to
        // date when its own listing runs.
        if (!list->listing || list->waiting || list->keys.isLoading())
            continue;
        try {
            list->keys.refresh(db_);
        } catch (const DbError &) {
            continue; // the next listing says what failed
        }
        // The version is compared with the one recorded at the last showing: shown 7 and still 7
        // after the refresh leaves the grid alone, while 8 runs the stored listing again.
        if (list->keys.version() == list->shownVersion)
            continue;
        const int row = list->rows->currentRow();
        // The record's key is taken before the rows change, because row numbers can shift: with a
        // row added above row 5, the same record becomes row 6. With no current row there is no
        // key to keep.
        const std::optional<qint64> key =
            row >= 0 ? std::optional<qint64>(list->rows->rows()->keyAt(row)) : std::nullopt;
        list->rows->showKeeping(list->listing, key, row);
        if (list->listsEveryRow)
            list->everyRow.shown(list->keys);
        else
            list->everyRow.left();
        list->shownVersion = list->keys.version();
    }
}

void SourceTabs::notice(const char *text) {
    services_.prompter->notice(window(), QStringLiteral("提示"), str(text));
}

// Gives the row to copy, or -1 when the caller must leave the slip alone. The closed slip is
// checked first, so its notice wins over the one for an empty list.
int SourceTabs::rowToPick(List &list, const char *closedText, const char *emptyText) {
    if (!slip_.isOpen()) {
        notice(closedText);
        return -1;
    }
    if (list.rows->count() == 0) {
        notice(emptyText);
        return -1;
    }
    const int row = list.rows->actionRow();
    if (row < 0) {
        // Deleted since the listing (by the records browser or another
        // computer): its blanks must never reach the slip.
        if (list.listing)
            showListing(list, list.listing, list.listsEveryRow);
        else
            showEveryRow(list);
        // The list has been asked for again, but nothing is picked; the user clicks once more on
        // what it then shows.
        return -1;
    }
    return row;
}

void SourceTabs::pickDrug() {
    const int row =
        rowToPick(*drugs_, "请单击<新建>按钮，打开处方笺再进行开处方！", "药品表中没有药品，不能开处方。");
    if (row < 0)
        return;
    LazyRowModel *rows = drugGrid_->rows();
    const QString name = rows->value(row, QStringLiteral("名称")).toString();
    const QString strength = rows->value(row, QStringLiteral("规格")).toString();
    const QString usage = rows->value(row, QStringLiteral("用法")).toString();
    const QString added = textAddedByDrug(slip_.prescription()->toPlainText(), name, strength, usage,
                                          slip_.herbal()->isChecked(), kSlipUsageIndent);
    // The cursor is made on the document rather than taken from the editor, so the drug goes to
    // the end of the body wherever the user's caret stands.
    QTextCursor cursor(slip_.prescription()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}

void SourceTabs::pickFormula() {
    if (rowToPick(*formulas_, "请单击<新建>按钮，打开处方笺再进行调验方！",
                  "当前验方内容为空,不能进行选择 ！") < 0)
        return;
    // The text comes from the memo, which follows the grid's current row and has been through
    // editorLineBreaks() already, so the row number above serves only as a check.
    replaceText(slip_.prescription(), formulaMemo_->toPlainText());
}

// Copies an earlier prescription over the whole slip, except for the title and the herbal tick,
// which stay as they are.
void SourceTabs::pickPrescription() {
    const int row = rowToPick(*prescriptions_, "请单击<新建>按钮，打开处方笺再进行调原方！",
                              "当前原处方中没有数据，不能进行选择 ！");
    if (row < 0)
        return;
    LazyRowModel *rows = prescriptionGrid_->rows();
    auto field = [&](const char *name) { return rows->value(row, str(name)); };
    auto text = [&](const char *name) { return field(name).toString(); };
    slip_.patientName()->setText(text("姓名"));
    // A sex other than the two choices leaves the selector blank, as the stored row has it.
    slip_.sex()->setCurrentIndex(slip_.sex()->findText(text("性别")));
    slip_.age()->setText(text("年龄"));
    // The slip is dated today; the stored 日期 is not copied.
    slip_.visitDay()->setText(services_.clock->today());
    slip_.phone()->setText(text("电话"));
    slip_.address()->setText(text("住址"));
    slip_.symptoms()->setText(text("临床症状"));
    slip_.history()->setText(text("既往史"));
    slip_.diagnosis()->setText(text("诊断"));
    replaceText(slip_.prescription(), editorLineBreaks(field("处方").toString()));
    // setPlainText() clears the undo history, so unlike the body above, the former advice cannot
    // be brought back by undo.
    slip_.advice()->setPlainText(editorLineBreaks(field("备注").toString()));
    // A null fee in the record leaves the box blank, while a stored 0 is written out as an amount.
    const QVariant fee = field("收费");
    slip_.fee()->setText(fee.isNull() ? QString() : moneyToPlainText(fee.toLongLong()));
    slip_.doctor()->setText(text("医生"));
}

} // namespace qm
