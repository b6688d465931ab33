/*
 * Builds the prescription browser: tool buttons and search boxes above, the list and a slip panel
 * side by side, totals and an export gauge below. Each search is a function returning a
 * RecordListing; it goes through list() and showListing(), which runs it at once or parks it while
 * the index is still loading. A successful listing is kept in listing_ so that it can be made
 * again when another computer writes. The slip panel follows the current row, and printing takes
 * its values from that panel. During an export, exporting_ and a set of disabled widgets hold
 * other commands back.
 */
#include "records/ui/records_browser.h"

#include "app/session.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/program_title.h"
#include "platform/prompter.h"
#include "platform/services.h"
#include "platform/ui/chinese_locale.h"
#include "platform/ui/gbk_limit.h"
#include "platform/ui/key_filters.h"
#include "platform/workbook/workbook_writer.h"
#include "printing/prescription_report.h"
#include "records/record_export.h"
#include "store/caution_rules.h"
#include "store/options.h"
#include "store/prescription_index.h"
#include "store/prescriptions.h"
#include "store/table_layout.h"
#include "takings/ui/takings_door.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"
#include "widgets/row_list.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qm {

namespace {

// The source literals are UTF-8, so Chinese captions and field names must be decoded as such.
QString str(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Auto-default is switched off because a QDialog otherwise lets Enter, typed in a search box,
// press one of its buttons, and deleting is among them.
QPushButton *button(QWidget *parent, QBoxLayout *row, const char *name, const char *caption, const char *hint,
                    bool bold = false) {
    auto *b = new QPushButton(str(caption), parent);
    b->setObjectName(str(name));
    b->setToolTip(str(hint));
    b->setAutoDefault(false);
    if (bold) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
    }
    row->addWidget(b);
    return b;
}

// The label keeps its natural width; the stretch of 1 shares the remaining width of the row among
// the search boxes.
QLineEdit *searchBox(QWidget *parent, QBoxLayout *row, const char *name, const char *label,
                     const char *hint) {
    row->addWidget(new QLabel(str(label), parent));
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(str(name));
    edit->setToolTip(str(hint));
    row->addWidget(edit, 1);
    return edit;
}

QDateEdit *datePicker(QWidget *parent, const char *name) {
    auto *d = new QDateEdit(parent);
    d->setObjectName(str(name));
    d->setCalendarPopup(true);
    showIsoDates(d);
    return d;
}

// A font given in pixels has no point size to multiply.
void enlarge(QFont &font, double by) {
    // pointSizeF() is -1 for a font set in pixels. Such a size is rounded to the nearest whole
    // pixel: 17 px times 1.4 is 23.8, plus 0.5 is 24.3, cut to 24.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * by);
    else
        font.setPixelSize(int(font.pixelSize() * by + 0.5));
}

// A read-only field of the slip panel: borderless, outside the tab order.
QLabel *field(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(str(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setFocusPolicy(Qt::NoFocus);
    return l;
}

// Text of one cell for the slip panel. The null test comes first, since a null fee would otherwise
// convert to 0 and read as a real amount. The fee is stored as an integer and needs formatting;
// other values are shown as they convert to text.
QString cellText(const QVariant &value, const QString &field) {
    if (value.isNull())
        return {};
    if (field == u"收费")
        return moneyToPlainText(value.toLongLong());
    return value.toString();
}

} // namespace

// Reads the keys of prescriptions saved over a caution and gives them to the row model as a set,
// which marks rows by key, so marks do not depend on the order of the list. The constructor calls
// it once the grid exists.
void RecordsBrowser::markOverriddenPrescriptions() {
    try {
        const QList<qint64> keys = overriddenPrescriptionKeys(session_.db());
        recordsGrid_->rows()->setMarkedRows(QSet<qint64>(keys.begin(), keys.end()),
                                            style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                            overriddenMarkTip());
    } catch (const DbError &e) {
        // Without the marks the list still lists.
        qWarning("caution records: %s", qUtf8Printable(e.message()));
    }
}

// The order inside matters: the grid must exist before it is marked and connected, the rows of
// widgets before their signals are connected, and the timer before the first listing, which may
// start it. records_ works on the session's shared index, so rows loaded for one window serve the
// next.
RecordsBrowser::RecordsBrowser(Session &session, ReportViewer &viewer, QWidget *parent)
    : QDialog(parent), session_(session), viewer_(viewer),
      records_(session.db(), session.prescriptionIndex()) {
    setObjectName(QStringLiteral("TFrmCf"));
    setWindowTitle(programTitle());
    resize(1000, 700);
    // The documents folder can come back empty; the home folder is then where exports start.
    exportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (exportFolder_.isEmpty())
        exportFolder_ = QDir::homePath();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolRow());
    layout->addWidget(searchRow());

    QList<GridColumn> columns;
    for (const RecordColumn &c : recordColumns()) {
        // Prescription and remark texts are treated as memos, the fee as money, and the rest as
        // plain text.
        const CellKind kind = c.money                                      ? CellKind::Money
                              : (c.field == u"处方" || c.field == u"备注") ? CellKind::Memo
                                                                           : CellKind::Text;
        columns.append({c.field, c.title, c.width, kind});
    }
    auto *split = new QSplitter(this);
    list_ = new RowList(session.db(), session.prompter(), prescriptionListSql().row, columns, "Ycf", split);
    // The totals beside the list describe the listing, so a row that cannot
    // be read leaves the listing as it is.
    list_->keepRowsWhenReadFails();
    recordsGrid_ = list_->grid();
    markOverriddenPrescriptions();
    split->addWidget(recordsGrid_);
    split->addWidget(detailPanel());
    // The two parts add up to 1000, the window's starting width. Neither side can be dragged shut.
    split->setSizes({575, 425});
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto *stat1 = new QStatusBar(this);
    stat1_ = stat1;
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(false);
    countPanel_ = new QLabel(stat1);
    countPanel_->setObjectName(QStringLiteral("countPanel"));
    countPanel_->setFixedWidth(250);
    amountPanel_ = new QLabel(stat1);
    amountPanel_->setObjectName(QStringLiteral("amountPanel"));
    amountPanel_->setFixedWidth(325);
    auto *third = new QLabel(stat1);
    third->setFixedWidth(50);
    stat1->addWidget(countPanel_);
    stat1->addWidget(amountPanel_);
    stat1->addWidget(third);
    // The bar lies over the status bar's right part, outside its layout, so
    // showing it never widens the window.
    progress_ = new QProgressBar(stat1);
    progress_->setObjectName(QStringLiteral("Gauge1"));
    progress_->setFixedSize(411, 25);
    progress_->setTextVisible(false);
    progress_->hide();
    // The gauge is outside the layout and so adds nothing to the bar's height; without this
    // minimum a low bar would cut it off.
    stat1->setMinimumHeight(progress_->height());
    // For the same reason nothing moves the gauge when the bar is resized; eventFilter() does it.
    stat1->installEventFilter(this);
    layout->addWidget(stat1);

    connect(recordsGrid_, &DataGrid::currentRowChanged, this, &RecordsBrowser::showCurrent);
    connect(&session_, &Session::othersWrote, this, &RecordsBrowser::followOthersWrites);
    connect(showAllButton_, &QPushButton::clicked, this, &RecordsBrowser::listAll);
    connect(deleteButton_, &QPushButton::clicked, this, &RecordsBrowser::deleteOne);
    connect(deleteAllButton_, &QPushButton::clicked, this, &RecordsBrowser::deleteAll);
    connect(printButton_, &QPushButton::clicked, this, &RecordsBrowser::printRecord);
    connect(exportButton_, &QPushButton::clicked, this, &RecordsBrowser::exportList);
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    // The three text searches run at each change of their box, whereas the dates wait for their
    // button.
    connect(patientSearch_, &QLineEdit::textChanged, this, &RecordsBrowser::searchByName);
    connect(phoneSearch_, &QLineEdit::textChanged, this, &RecordsBrowser::searchByTel);
    connect(doctorSearch_, &QLineEdit::textChanged, this, &RecordsBrowser::searchByDoctor);
    connect(runDateSearch_, &QPushButton::clicked, this, &RecordsBrowser::searchByDates);
    connect(saveFollowUpButton_, &QPushButton::clicked, this, &RecordsBrowser::saveFollowUp);

    // The title as the options row holds it now: another computer, or the
    // settings since the login, may have changed it.
    QString title = session.options().title;
    // Only the heading uses this fresh read, and the session's own options stay untouched. An
    // empty title is replaced by the stock one in recordSlipTitle().
    try {
        title = readOptions(session.db()).title;
    } catch (const DbError &) {
        // The row read at login will do for a heading.
    }
    slipTitle_->setText(recordSlipTitle(title));
    // One reading of the clock serves both boxes, so they cannot fall on either side of midnight.
    // On 31 March the range starts at 1 March.
    const QDateTime now = session.clock().now();
    fromDay_->setDate(now.addDays(-30).date());
    toDay_->setDate(now.date());
    enableButtons();
    // At a million rows the read after login takes most of a second: the
    // window shows at once and lists when the rows are in.
    readWatch_ = new QTimer(this);
    readWatch_->setInterval(40);
    connect(readWatch_, &QTimer::timeout, this, &RecordsBrowser::watchReading);
    // Has to come before listAll(): if the read is under way, the listing is parked and the window
    // can appear, otherwise it would load the rows right here.
    records_.readInBackground();
    listAll();
    patientSearch_->setFocus();
}

// Builds the top row and fills the button members that the constructor connects afterwards. The
// navigation buttons, the archive menu and the takings button are connected here.
QWidget *RecordsBrowser::toolRow() {
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    // Takes the member by reference to a pointer, so that one helper can create the button and
    // store it.
    auto nav = [&](QToolButton *&b, const char *name, Qt::ArrowType arrow, const char *hint) {
        b = new QToolButton(w);
        b->setObjectName(str(name));
        b->setArrowType(arrow);
        b->setToolTip(str(hint));
        row->addWidget(b);
    };
    nav(toFirst_, "NavFirst", Qt::UpArrow, "第一条记录");
    nav(toPrior_, "NavPrior", Qt::LeftArrow, "前一条记录");
    nav(toNext_, "NavNext", Qt::RightArrow, "下一条记录");
    nav(toLast_, "NavLast", Qt::DownArrow, "末一条记录");
    connect(toFirst_, &QToolButton::clicked, this, [this] { list_->moveTo(0); });
    connect(toPrior_, &QToolButton::clicked, this, [this] { list_->moveBy(-1); });
    connect(toNext_, &QToolButton::clicked, this, [this] { list_->moveBy(1); });
    connect(toLast_, &QToolButton::clicked, this, [this] { list_->moveTo(list_->count() - 1); });
    showAllButton_ = button(w, row, "btnListAllRec", "全显(&A)", "显示所有处方");
    deleteButton_ = button(w, row, "BtnDel", "删除(&D)", "删除当前选中处方");
    deleteAllButton_ = button(w, row, "btnDelAll", "清空(&M)", "清空数据库中所有处方");
    printButton_ = button(w, row, "btnPrint", "打印(&P)", "打印当前处方");
    // The PDF copies kept when the current record was printed. A push
    // button keeps room for its menu's arrow beside the caption, which a
    // tool button draws over it.
    archiveButton_ = button(w, row, "btnPrintArchive", "打印存档", "打开当前处方的打印存档");
    archiveMenu_ = new QMenu(archiveButton_);
    archiveMenu_->setObjectName(str("archiveMenu"));
    archiveButton_->setMenu(archiveMenu_);
    // Filled each time it is about to open, so the copies listed belong to the record that is
    // current then.
    connect(archiveMenu_, &QMenu::aboutToShow, this, &RecordsBrowser::fillArchiveMenu);
    exportButton_ = button(w, row, "BtnDBtoExcel", "导出(&O)", "将处方导出到Excel电子表格中", true);
    takingsButton_ = button(w, row, "BtnTj", "统计(&T)", "按日、月、医生或机号统计处方数与金额");
    connect(takingsButton_, &QPushButton::clicked, this, &RecordsBrowser::openTakings);
    exitButton_ = button(w, row, "BtnExit", "返回(&X)", "", true);
    row->addStretch(1);
    return w;
}

// Builds the search row. The boxes are only created here; their signals are connected in the
// constructor, after every widget that a search touches exists.
QWidget *RecordsBrowser::searchRow() {
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    patientSearch_ = searchBox(w, row, "Hzpy", "①按患者拼音查询", "按患者姓名、拼音、性别查询");
    phoneSearch_ = searchBox(w, row, "EdtTel", "②按患者电话查询", "按患者电话号码查询");
    numericKeysOnly(phoneSearch_, kTelChars);
    doctorSearch_ = searchBox(w, row, "Edt2", "③按医师查询", "按处方医师查询");
    row->addWidget(new QLabel(str("④按日期起始"), w));
    fromDay_ = datePicker(w, "date1");
    row->addWidget(fromDay_);
    row->addWidget(new QLabel(str("至"), w));
    toDay_ = datePicker(w, "date2");
    row->addWidget(toDay_);
    runDateSearch_ = button(w, row, "BtnTj3", "查询(&Q)", "按起止日期查询");
    return w;
}

// Builds the white slip on the right as a grid of six columns, with one line of fields per row.
// The memo texts and labels are read-only; the follow-up note is the one field that can be edited.
QWidget *RecordsBrowser::detailPanel() {
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PlMain"));
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    panel->setPalette(p);
    // Draws the line under a value. It applies only to labels whose rule property is set, as
    // labelled() does, so captions stay without one.
    panel->setStyleSheet(QStringLiteral("#PlMain QLabel[rule=\"true\"] { border-bottom: 1px solid black; }"));
    auto *g = new QGridLayout(panel);

    slipTitle_ = field(panel, "LBbt");
    QFont titleFont = slipTitle_->font();
    titleFont.setBold(true);
    enlarge(titleFont, 1.4);
    slipTitle_->setFont(titleFont);
    slipTitle_->setAlignment(Qt::AlignCenter);
    g->addWidget(slipTitle_, 0, 0, 1, 6);

    // Puts the caption in col and the value beside it in col + 1, stretched over span columns. The
    // phone, at column 2 with a span of 3, has its caption in column 2 and its value in columns 3
    // to 5.
    auto labelled = [&](QLabel *&f, const char *name, const char *label, int row, int col, int span = 1) {
        g->addWidget(new QLabel(str(label), panel), row, col);
        f = field(panel, name);
        f->setProperty("rule", true);
        g->addWidget(f, row, col + 1, 1, span);
    };
    labelled(patientName_, "Name1", "姓名:", 1, 0);
    labelled(patientSex_, "Sex", "性别:", 1, 2);
    labelled(patientAge_, "Old", "年龄:", 1, 4);
    labelled(visitDay_, "Date3", "就诊日期:", 2, 0);
    labelled(patientPhone_, "Tel1", "电话:", 2, 2, 3);
    labelled(patientAddress_, "Address", "住址:", 3, 0, 5);
    labelled(symptoms_, "Lczz1", "临床症状:", 4, 0, 5);
    labelled(history_, "Jws1", "既往史:", 5, 0, 5);
    labelled(diagnosis_, "zd", "诊断:", 6, 0, 5);

    g->addWidget(new QLabel(str("回访情况:"), panel), 7, 0);
    auto *note = new QHBoxLayout;
    followUp_ = new QLineEdit(panel);
    followUp_->setObjectName(QStringLiteral("Hfqk1"));
    // The same byte limit that RecordList::saveFollowUp() checks, applied while typing, so the
    // user meets it before saving.
    limitGb2312(followUp_, prescriptionTable().column(QStringLiteral("回访情况")).byteLimit);
    saveFollowUpButton_ = new QPushButton(str("保存"), panel);
    saveFollowUpButton_->setObjectName(QStringLiteral("BtnSave"));
    saveFollowUpButton_->setToolTip(str("单击保存回访情况内容"));
    saveFollowUpButton_->setAutoDefault(false);
    note->addWidget(followUp_, 1);
    note->addWidget(saveFollowUpButton_);
    g->addLayout(note, 7, 1, 1, 5);

    auto *rp = new QLabel(QStringLiteral("Rp"), panel);
    QFont rpFont = rp->font();
    rpFont.setBold(true);
    enlarge(rpFont, 2);
    rp->setFont(rpFont);
    g->addWidget(rp, 8, 0, Qt::AlignTop);
    prescription_ = new QTextEdit(panel);
    prescription_->setObjectName(QStringLiteral("Memo1"));
    prescription_->setReadOnly(true);
    prescription_->setFrameShape(QFrame::NoFrame);
    prescription_->setFocusPolicy(Qt::NoFocus);
    prescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g->addWidget(prescription_, 8, 1, 1, 5);
    // Spare height is shared 3 to 1 between the prescription here and the remarks below.
    g->setRowStretch(8, 3);

    g->addWidget(new QLabel(str("医嘱:"), panel), 9, 0, Qt::AlignTop);
    remarks_ = new QPlainTextEdit(panel);
    remarks_->setObjectName(QStringLiteral("Bz"));
    remarks_->setReadOnly(true);
    remarks_->setFrameShape(QFrame::NoFrame);
    remarks_->setFocusPolicy(Qt::NoFocus);
    remarks_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    g->addWidget(remarks_, 9, 1, 1, 5);
    g->setRowStretch(9, 1);

    labelled(fee_, "Price", "合计:￥", 10, 0);
    QFont priceFont = fee_->font();
    priceFont.setBold(true);
    fee_->setFont(priceFont);
    labelled(doctor_, "Doctor", "医师:", 10, 2, 3);
    return panel;
}

// Entry point of the searches. It empties every search box except the one being typed in, so the
// boxes never suggest that two conditions are combined. With no box given, as for dates or the
// full list, all three are emptied.
void RecordsBrowser::list(const std::function<RecordListing()> &listing, QLineEdit *searchedBy) {
    for (QLineEdit *box : {patientSearch_, phoneSearch_, doctorSearch_}) {
        if (box == searchedBy)
            continue;
        // Clearing a box would emit textChanged and start that box's own search, which would
        // replace the listing being made.
        const QSignalBlocker quiet(box);
        box->clear();
    }
    showListing(listing);
}

// Runs on the timer while the index loads. It shows the progress, and once loading has ended it
// stops the timer and makes the parked listing.
void RecordsBrowser::watchReading() {
    if (records_.isReading()) {
        countPanel_->setText(recordReadingText(records_.rowsRead()));
        return;
    }
    readWatch_->stop();
    // waiting_ is emptied before the call, because showListing() parks the listing there again if
    // another read has begun meanwhile.
    if (const std::function<RecordListing()> listing = std::exchange(waiting_, {}))
        showListing(listing);
}

// Makes a listing and shows it with its totals, panel and buttons. While the index is loading it
// only parks the function, because running it would block the window until the read ends.
void RecordsBrowser::showListing(const std::function<RecordListing()> &listing) {
    if (records_.isReading()) {
        // A single place, so the latest request replaces an earlier one: whoever types three
        // letters during the load gets one search, for the text as it stands at the end.
        waiting_ = listing;
        countPanel_->setText(recordReadingText(records_.rowsRead()));
        amountPanel_->clear();
        readWatch_->start();
        return;
    }
    RecordListing l;
    try {
        l = listing();
    } catch (const DbError &e) {
        dbFailed(e.explained()); // the list keeps its last state
        return;
    }
    // Stored only after success, so a failed search does not become the one that is repeated
    // later.
    listing_ = listing;
    showListed(std::move(l));
    showTotals();
    // Called directly because a new list can leave the current row number unchanged, and the panel
    // would then still show the record of the old list.
    showCurrent(recordsGrid_->currentRow());
    enableButtons();
}

void RecordsBrowser::showListed(RecordListing l) {
    // Remembers which state of the index is on screen; followOthersWrites() compares with it to
    // see whether a new listing is needed.
    shownVersion_ = session_.prescriptionIndex().version();
    count_ = l.count();
    amount_ = l.amount;
    // Every row again, the earlier ones still in place: only the new ones join.
    if (l.kept > 0)
        list_->showAppended(l.ids);
    else
        list_->showRows(std::move(l.ids));
}

// Makes the shown listing again after another computer has written, keeping the user's place and
// an unsaved note. Nothing happens before a first listing or while the index is loading.
void RecordsBrowser::followOthersWrites() {
    PrescriptionIndex &index = session_.prescriptionIndex();
    if (!listing_ || index.isLoading())
        return;
    RecordListing l;
    try {
        index.refresh(session_.db());
        // The refresh brought nothing new, so the list, its selection and the panel are left
        // alone.
        if (index.version() == shownVersion_)
            return;
        l = listing_();
    } catch (const DbError &) {
        return; // the list stays as it was; the next listing says what failed
    }
    // The key is taken before the rows are replaced, since a row number may mean another record
    // afterwards.
    const int row = list_->currentRow();
    const std::optional<qint64> key =
        row >= 0 ? std::optional<qint64>(recordsGrid_->rows()->keyAt(row)) : std::nullopt;
    // The note is also saved first, because filling the panel overwrites the box. isModified() is
    // true only for text the user typed, not for text set by the program.
    const QString note = followUp_->text();
    const bool noteTyped = followUp_->isModified();
    showListed(std::move(l));
    const int keyRow = key ? recordsGrid_->rows()->rowOf(*key) : -1;
    // If the record moved from row 5 to row 7, row 7 becomes current. If it is no longer listed,
    // rowOf() has given a negative number and the old position is used.
    list_->moveTo(keyRow >= 0 ? keyRow : row);
    showTotals();
    showCurrent(list_->currentRow());
    // The note returns only to the record it was typed for. setText() clears the modified flag, so
    // it is set again to let the note survive the next refresh too.
    if (keyRow >= 0 && noteTyped) {
        followUp_->setText(note);
        followUp_->setModified(true);
    }
    enableButtons();
}

void RecordsBrowser::showTotals() {
    countPanel_->setText(recordCountText(count_));
    amountPanel_->setText(recordAmountText(amount_));
}

// Uses allAgain(), so pressing the button with the full list already on screen adds the new rows
// instead of loading every key again.
void RecordsBrowser::listAll() {
    list([this] { return records_.allAgain(); });
}
void RecordsBrowser::searchByName() {
    // The box is read when the function runs, not when it is made, so a parked or repeated search
    // uses the text then in the box.
    list([this] { return records_.byName(patientSearch_->text()); }, patientSearch_);
}
void RecordsBrowser::searchByTel() {
    list([this] { return records_.byTel(phoneSearch_->text()); }, phoneSearch_);
}
void RecordsBrowser::searchByDoctor() {
    list([this] { return records_.byDoctor(doctorSearch_->text()); }, doctorSearch_);
}
void RecordsBrowser::searchByDates() {
    list([this] { return records_.byDates(fromDay_->date(), toDay_->date()); });
}

// Copies the current row into the slip panel. Without rows, or with no current row, the panel is
// emptied, which also keeps an old record from being printed or given a note.
void RecordsBrowser::showCurrent(int row) {
    LazyRowModel *rows = recordsGrid_->rows();
    if (rows->rowCount() == 0 || row < 0) {
        clearPanel(); // the panel never shows a record the list does not hold
        return;
    }
    auto text = [&](const char *f) { return cellText(rows->value(row, str(f)), str(f)); };
    patientName_->setText(text("姓名"));
    patientSex_->setText(text("性别"));
    patientAge_->setText(text("年龄"));
    visitDay_->setText(text("日期"));
    patientPhone_->setText(text("电话"));
    patientAddress_->setText(text("住址"));
    symptoms_->setText(text("临床症状"));
    history_->setText(text("既往史"));
    diagnosis_->setText(text("诊断"));
    // Setting the text also resets the modified flag, which marks the note as not yet edited for
    // this record.
    followUp_->setText(text("回访情况"));
    prescription_->setPlainText(text("处方"));
    remarks_->setPlainText(text("备注"));
    fee_->setText(text("收费"));
    doctor_->setText(text("医生"));
}

// Empties every value of the record. The slip title stays, since it belongs to the clinic and not
// to the record.
void RecordsBrowser::clearPanel() {
    for (QLabel *f : {patientName_, patientSex_, patientAge_, visitDay_, patientPhone_, patientAddress_,
                      symptoms_, history_, diagnosis_, fee_, doctor_})
        f->clear();
    followUp_->clear();
    prescription_->clear();
    remarks_->clear();
}

void RecordsBrowser::placeGauge() {
    QWidget *bar = progress_->parentWidget();
    // Sets the gauge 2 pixels from the right edge and centred in height: in a bar 1000 wide and 31
    // high it stands at 587, 3. The lower bound of 0 keeps its top edge visible when the bar is
    // lower than the gauge.
    progress_->move(bar->width() - progress_->width() - 2,
                    std::max(0, (bar->height() - progress_->height()) / 2));
}

bool RecordsBrowser::eventFilter(QObject *watched, QEvent *event) {
    if (watched == progress_->parentWidget() && event->type() == QEvent::Resize)
        placeGauge();
    // The event is only observed here and goes on to the base class, so the status bar still
    // handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// To be called after each change in the number of rows or in exporting_. These five commands need
// at least one listed row and no export in progress.
void RecordsBrowser::enableButtons() {
    const bool any = recordsGrid_->rows()->rowCount() > 0;
    for (QPushButton *b : {saveFollowUpButton_, printButton_, deleteAllButton_, deleteButton_, exportButton_})
        b->setEnabled(any && !exporting_);
}

void RecordsBrowser::dbFailed(const QString &message) {
    session_.prompter().databaseError(this, message);
}

// Saves the typed note for the current record. The permission is asked before the text is looked
// at, and a failure of the database leaves the note in the box for another try.
void RecordsBrowser::saveFollowUp() {
    const int row = recordsGrid_->currentRow();
    if (row < 0 || !session_.allows(this, Permission::SaveFollowUp))
        return;
    if (followUp_->text().isEmpty()) {
        session_.prompter().notice(this, QStringLiteral("提示"), str("请添加回访情况内容,再单击保存按钮！"));
        followUp_->setFocus();
        return;
    }
    RecordList::FollowUp done;
    try {
        done = records_.saveFollowUp(recordsGrid_->rows()->keyAt(row), followUp_->text(),
                                     session_.clock().today());
    } catch (const DbError &e) {
        dbFailed(e.explained());
        return;
    }
    // Somebody else deleted the record while it was shown. Nothing was stored, and listing again
    // removes the stale row.
    if (done == RecordList::FollowUp::Gone) {
        session_.prompter().warn(this, QStringLiteral("提示"),
                                 str("这条处方记录已被删除，回访情况没有保存！"));
        listAll();
        return;
    }
    if (done != RecordList::FollowUp::Saved)
        return; // the box's own limit keeps a longer note out
    // After a save the window shows all records and the search boxes are empty, even if the note
    // was typed from a search result.
    listAll();
    session_.prompter().notice(this, QStringLiteral("提示"), str("回访信息保存成功！"));
}

// Deletes the current record after the permission and a question that names the patient. The list
// and totals are then adjusted in place, so a search result stays on screen without being made
// again.
void RecordsBrowser::deleteOne() {
    LazyRowModel *rows = recordsGrid_->rows();
    const int row = recordsGrid_->currentRow();
    if (rows->rowCount() == 0 || row < 0 || !session_.allows(this, Permission::DeleteRecord))
        return;
    const QString name = rows->value(row, QStringLiteral("姓名")).toString();
    if (!session_.prompter().askBeforeLoss(this, QStringLiteral("询问"),
                                           str("确实要删除本条处方记录吗？\r\r患者姓名：") + name))
        return;
    // Fee and key are read while the row is still listed; after the removal the same row number
    // stands for the next record.
    const QVariant fee = rows->value(row, QStringLiteral("收费"));
    const qint64 key = rows->keyAt(row);
    try {
        records_.deleteOne(key);
    } catch (const DbError &e) {
        dbFailed(e.explained());
        return;
    }
    // The row leaves the list; the next one becomes current.
    list_->remove(key);
    // Takes the one record out of the totals. A null fee counts as zero.
    --count_;
    amount_ -= fee.isNull() ? 0 : fee.toLongLong();
    showTotals();
    enableButtons();
}

// Clears the whole table, even when the list shows only a search result; the number of listed rows
// serves merely to refuse the command on an empty list.
void RecordsBrowser::deleteAll() {
    if (recordsGrid_->rows()->rowCount() == 0 || !session_.allows(this, Permission::DeleteAllRecords))
        return;
    if (!session_.prompter().askBeforeLoss(this, QStringLiteral("询问"), str("确实要清空所有处方记录吗？")))
        return;
    try {
        records_.deleteAll();
    } catch (const DbError &e) {
        dbFailed(e.explained());
        return;
    }
    // Reached only when the delete succeeded. No new listing is made, since an empty list and two
    // zeros are already the right result.
    list_->clear();
    count_ = 0;
    amount_ = 0;
    showTotals();
    enableButtons();
    session_.prompter().notice(this, QStringLiteral("提示"), str("已经清空所有处方记录 ！"));
}

void RecordsBrowser::printRecord() {
    if (recordsGrid_->rows()->rowCount() == 0 || !session_.allows(this, Permission::PrintRecord))
        return;
    // What the panel shows is what prints.
    PrescriptionValues v;
    v.title = slipTitle_->text();
    v.name = patientName_->text();
    v.sex = patientSex_->text();
    v.age = patientAge_->text();
    v.date = visitDay_->text();
    v.diagnosis = diagnosis_->text();
    // The remarks box of the panel, filled from 备注, supplies the advice of the slip.
    v.advice = remarks_->toPlainText();
    v.address = patientAddress_->text();
    v.doctor = doctor_->text();
    v.fee = fee_->text();
    v.prescription = prescription_->toPlainText();
    // The template path of the options is passed together with the folder's default one, and
    // prescriptionTemplatePath() settles which is used.
    const QString path =
        prescriptionTemplatePath(session_.options().templatePath, session_.folder().defaultTemplatePath());
    showPrescriptionReport(
        this, session_.prompter(), viewer_, path, v,
        slipPrintingFor(session_.folder(), session_.clock(), currentNumber(),
                        [this](const QString &text) { stat1_->showMessage(text, 15000); }));
}

// Gives the key of the current record as decimal text, or an empty text when no listed row is
// current. Printing and the archive menu both use it, so copies are looked up under the number
// they were printed with.
QString RecordsBrowser::currentNumber() const {
    const LazyRowModel *rows = recordsGrid_->rows();
    const int row = recordsGrid_->currentRow();
    if (row < 0 || row >= rows->rowCount())
        return {};
    return QString::number(rows->keyAt(row));
}

QStringList RecordsBrowser::archivedCopies() const {
    const QString number = currentNumber();
    if (number.isEmpty())
        return {};
    // Asks for copies by number and by the patient's name as the panel shows it, so the panel must
    // already show the current row.
    return PrintArchive(session_.folder().printArchiveDir()).copiesOf(number, patientName_->text());
}

void RecordsBrowser::fillArchiveMenu() {
    // Removes the entries of the record for which the menu was opened before.
    archiveMenu_->clear();
    const QStringList copies = archivedCopies();
    if (copies.isEmpty()) {
        archiveMenu_->addAction(str("（当前处方没有打印存档）"))->setEnabled(false);
        return;
    }
    for (const QString &path : copies) {
        // "2027-01-04-093015-…": the day and the time it was printed.
        const QString file = QFileInfo(path).fileName();
        // For that name, left(10) gives 2027-01-04, and the pairs at 11, 13 and 15 give 09, 30 and
        // 15: the entry reads 2027-01-04 09:30:15.
        const QString when = file.left(10) + QLatin1Char(' ') + file.mid(11, 2) + QLatin1Char(':') +
                             file.mid(13, 2) + QLatin1Char(':') + file.mid(15, 2);
        QAction *open = archiveMenu_->addAction(when);
        open->setData(path);
        // The path is captured by value, because the handler runs long after the loop variable is
        // gone.
        connect(open, &QAction::triggered, this, [this, path] {
            if (!session_.services().launcher->openUrl(QUrl::fromLocalFile(path)))
                session_.prompter().notice(this, str("提示"),
                                           str("无法打开文件<%1>。").arg(QDir::toNativeSeparators(path)),
                                           Icon::Critical);
        });
    }
}

// Exports the listed rows in their listed order. exportRecords() returns when the export has
// ended, and the window handles events meanwhile, so the state set before it has to hold off a
// second export and is undone after it.
void RecordsBrowser::exportList() {
    LazyRowModel *rows = recordsGrid_->rows();
    if (exporting_ || rows->rowCount() == 0 || !session_.allows(this, Permission::ExportRecords))
        return;
    std::vector<qint64> ids = list_->listedKeys();
    const Services &s = session_.services();
    ExportGrid grid({s.prompter, s.launcher, s.clock, exportFolder_, this, s.files});
    grid.useListSettings();
    // The gauge is set to the total before it appears and is raised, as it shares its place with
    // the labels of the bar.
    connect(&grid, &ExportGrid::workBegin, this, [this](int total) {
        progress_->setRange(0, total);
        progress_->setValue(0);
        placeGauge();
        progress_->show();
        progress_->raise();
    });
    connect(&grid, &ExportGrid::work, progress_, &QProgressBar::setValue);
    connect(&grid, &ExportGrid::workEnd, progress_, &QWidget::hide);
    // The window keeps answering during a long export, but takes no other
    // command until it is done.
    const QList<QWidget *> locked{recordsGrid_,   patientSearch_, phoneSearch_, doctorSearch_,
                                  runDateSearch_, showAllButton_, exitButton_};
    // Disabling the boxes moves the focus on; it comes back where it was.
    const QPointer<QWidget> hadFocus = focusWidget();
    // Set before enableButtons(), which reads it; the same holds for the reset below.
    exporting_ = true;
    enableButtons();
    for (QWidget *w : locked)
        w->setEnabled(false);
    exportRecords(grid, session_.db(), std::move(ids));
    for (QWidget *w : locked)
        w->setEnabled(true);
    exporting_ = false;
    enableButtons();
    // The QPointer becomes null if the widget was destroyed meanwhile, and a widget that is still
    // disabled cannot take the focus.
    if (hadFocus && hadFocus->isEnabled())
        hadFocus->setFocus();
}

void RecordsBrowser::keyPressEvent(QKeyEvent *event) {
    // Esc is the export's key here, not the window's close.
    if (event->key() == Qt::Key_Escape) {
        // During an export, or with an empty list, the button is disabled and Esc does nothing at
        // all: the event is not passed on, as QDialog would close the window.
        if (exportButton_->isEnabled())
            exportButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shows a given set of records. Called after the constructor has asked for the full list, it
// replaces that listing, or takes its parked place while the index is loading.
void RecordsBrowser::listKeys(std::vector<qint64> ids, const QDate &first, const QDate &last) {
    // Kept with the listing, which is made again when other computers write.
    list([this, ids = std::move(ids)] { return records_.byKeys(ids); });
    // The date boxes say which days the listed rows come from.
    if (first.isValid() && last.isValid()) {
        // Setting the dates starts no search, since only the button does that. An invalid date on
        // either side leaves both boxes as they were.
        fromDay_->setDate(first);
        toDay_->setDate(last);
    }
}

void RecordsBrowser::openTakings() {
    if (!session_.allows(this, Permission::Records))
        return;
    // Local references let the callback below capture the session and viewer without this window,
    // so it does not depend on the browser's lifetime.
    Session &session = session_;
    ReportViewer &viewer = viewer_;
    // The qualifier is needed: inside the class the plain name would find this member function,
    // which hides the free one.
    qm::openTakings(
        session, viewer,
        [&session, &viewer](QWidget *parent, std::vector<qint64> ids, const std::optional<DaySpan> &days) {
            openRecordsBrowserOn(session, viewer, parent, std::move(ids), days ? days->first : QDate(),
                                 days ? days->last : QDate());
        },
        this);
}

// Opens a separate browser on the given records. They are listed before the dialog runs, so the
// window comes up with them and not with the full list.
void openRecordsBrowserOn(Session &session, ReportViewer &viewer, QWidget *parent, std::vector<qint64> ids,
                          const QDate &first, const QDate &last) {
    RecordsBrowser browser(session, viewer, parent);
    browser.listKeys(std::move(ids), first, last);
    session.services().dialogs->exec(browser);
}

void openRecordsBrowser(Session &session, ReportViewer &viewer, QWidget *parent) {
    RecordsBrowser browser(session, viewer, parent);
    // The browser lives on the stack, so the runner must not return before the dialog is finished.
    session.services().dialogs->exec(browser);
}

} // namespace qm
