// The desk's source lists: filtering as the user types, and what a click on a
// drug, a formula or an earlier prescription puts into the slip.
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "store/prescription_index.h"
#include "store/source_lists_sql.h"
#include "support/controls.h"
#include "support/fixtures.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// The source lists beside a slip, on a fresh database.
struct Desk {
    // The order of these members matters. tabs is built from the four above it and is destroyed
    // before them, so it has to come last.
    TestDatabase t;
    TestServices s;
    SlipPanel slip;
    PrescriptionIndex prescriptions{prescriptionListSql()};
    SourceTabs tabs{t.db(), s.services(), prescriptions, slip};

    Desk() {
        // Read here, so every listing of the tests reads the rows at once
        // (the first reading after a start goes to the background).
        prescriptions.refresh(t.db());
        // Both widgets are really shown, as the tests send mouse clicks to places on the screen.
        // The slip has to be visible as well: closedSlipRefuses hides it to make it count as
        // closed.
        tabs.resize(500, 600);
        tabs.show();
        slip.show();
    }
    Database &db() { return t.db(); }
};

// The first shown column of every listed row: what the user sees in the list.
QStringList listed(DataGrid *grid) {
    QStringList names;
    // Reads through the model and not from the screen, so rows below the visible part of the list
    // are included.
    LazyRowModel *rows = grid->rows();
    for (int r = 0; r < rows->rowCount(); ++r)
        names << rows->index(r, 0).data().toString();
    return names;
}

// Brings the grid's tab to the front, as the user would before clicking.
void showTabOf(SourceTabs &tabs, DataGrid *grid) {
    for (int i = 0; i < tabs.count(); ++i) {
        // The grid lies somewhere inside its tab's page and need not be the page itself, so the
        // page is found by ancestry.
        if (tabs.widget(i)->isAncestorOf(grid))
            tabs.setCurrentIndex(i);
    }
}

// Clicks the middle of the row's first column. The place comes from visualRect, so the row has to
// be within the visible part of the list; for a row further down the caller must scroll first, as
// rowDeletedAfterTheListingLeavesTheSlipAlone does.
void clickRow(SourceTabs &tabs, DataGrid *grid, int row) {
    showTabOf(tabs, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->rows()->index(row, 0)).center());
}

} // namespace

class SourceListsTest : public QObject {
    Q_OBJECT

  private slots:
    void gridsCarryTheirColumnsAndHints();
    void filters_data();
    void filters();
    void refreshListsAllAndKeepsTheSearchText();
    void prescriptionsKeepTheirStoredOrder();
    void filtersSeeChangesMadeSinceTheLastListing();
    void savedRowJoinsTheListOfEveryRow();
    void listsFollowAnotherComputer();
    void rowDeletedAfterTheListingLeavesTheSlipAlone();
    void prescriptionsAreReadAfterTheDeskShows();
    void anotherFileBehindTheConnectionIsReadAfresh();
    void drugClick_data();
    void drugClick();
    void herbalDrugsRunOnOneLine();
    void formulaClickReplacesOnlyThePrescription();
    void earlierPrescriptionFillsTheSlip();
    void earlierPrescriptionWithEmptyColumnsClearsTheFields();
    void closedSlipRefuses_data();
    void closedSlipRefuses();
    void emptyListsRefuse();
    void databaseErrorLeavesTheListEmpty();
};

void SourceListsTest::gridsCarryTheirColumnsAndHints() {
    Desk d;
    // Widths are the old layout's pixels, scaled to the grid's font; the
    // figures below are those old pixels.
    auto titles = [](DataGrid *g) {
        QStringList list;
        for (int c = 0; c < g->model()->columnCount(); ++c) {
            int old = 1;
            // Works back from the width on the screen to the old one by trying 1, 2, 3 and so on
            // until the scaled width reaches the column's. A drug name column that is as wide as
            // scaledWidth(113) thus gives "药品名称/113". Where two old widths scale to the same
            // pixels, the smaller one is found.
            while (g->scaledWidth(old) < g->columnWidth(c))
                ++old;
            list << g->model()->headerData(c, Qt::Horizontal).toString() + QLatin1Char('/') +
                        QString::number(old);
        }
        return list;
    };
    QCOMPARE(titles(control<DataGrid>(d.tabs, "Ypb")),
             QStringList({u("药品名称/113"), u("单位/32"), u("规格/80"), u("用法/120")}));
    QCOMPARE(titles(control<DataGrid>(d.tabs, "Yfb2")),
             QStringList({u("名称/77"), u("诊断/103"), u("验方/164")}));
    QCOMPARE(titles(control<DataGrid>(d.tabs, "YF1")),
             QStringList({u("姓名/60"), u("性别/37"), u("年龄/32"), u("就诊日期/81"), u("诊断/117"),
                          u("临床症状/99"), u("既往史/102"), u("医嘱/106"), u("医生/56"), u("收费/53"),
                          u("拼音/44"), u("住址/86"), u("电话/108")}));
    // Money and the other short columns hold their whole values in our font.
    const int fee = control<DataGrid>(d.tabs, "YF1")->columnWidth(9);
    // Column 9 is 收费, the fee. Its scaled width alone might cut off an amount in another font, so
    // the text is measured in the grid's own font, with 6 pixels to spare.
    QVERIFY(fee >= control<DataGrid>(d.tabs, "YF1")->fontMetrics().horizontalAdvance(u("￥12.50")) + 6);
    QCOMPARE(d.tabs.tabText(0), u("调药品(F3)"));
    QCOMPARE(d.tabs.tabText(1), u("调验方(F4)"));
    QCOMPARE(d.tabs.tabText(2), u("调原方(F5)"));
    for (DataGrid *g : {control<DataGrid>(d.tabs, "Ypb"), control<DataGrid>(d.tabs, "Yfb2"),
                        control<DataGrid>(d.tabs, "YF1")}) {
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(g->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(g->horizontalHeader()->font().bold());
        QCOMPARE(g->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
    }
    // The drug list has no hint, while the two other lists share one text.
    QVERIFY(control<DataGrid>(d.tabs, "Ypb")->toolTip().isEmpty());
    QCOMPARE(control<DataGrid>(d.tabs, "Yfb2")->toolTip(), u("在验方列表中单击验方记录，可加入处方表中"));
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->toolTip(), u("在验方列表中单击验方记录，可加入处方表中"));
    QCOMPARE(control<QLineEdit>(d.tabs, "Edt3")->toolTip(), u("按姓名、拼音、性别查询"));
    for (QPushButton *b :
         {control<QPushButton>(d.tabs, "BtnListYp"), control<QPushButton>(d.tabs, "btnListAyf"),
          control<QPushButton>(d.tabs, "BtnListA3")})
        QCOMPARE(b->text(), u("刷新"));
    // These two boxes show the text of the current row in the formula list and in the list of
    // earlier prescriptions. They are for reading; the text to edit is in the slip.
    QVERIFY(control<QPlainTextEdit>(d.tabs, "mm1")->isReadOnly());
    QVERIFY(control<QPlainTextEdit>(d.tabs, "DBMemo1")->isReadOnly());
}

void SourceListsTest::filters_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // 布洛芬 is left out because its pinyin is null. In SQL a joined text with a null part is itself
    // null, and null matches no filter, not even an empty one.
    const QStringList drugsWithoutNull = {u("阿莫西林胶囊"), u("Vitamin C"), u("50%葡萄糖"), u("a_b\\c")};
    QTest::newRow("drugs: empty text hides a null pinyin") << "Edt1"
                                                           << "" << drugsWithoutNull;
    QTest::newRow("drugs: pinyin anywhere") << "Edt1"
                                            << "mxl" << QStringList{u("阿莫西林胶囊")};
    QTest::newRow("drugs: without regard to case") << "Edt1"
                                                   << "VITAMIN c" << QStringList{u("Vitamin C")};
    // The searched text of a row is its columns joined with nothing between them: the pinyin
    // "amxljn" and the size "0.25g*24粒" meet as "jn0.25".
    QTest::newRow("drugs: across the seam of two columns") << "Edt1"
                                                           << "jn0.25" << QStringList{u("阿莫西林胶囊")};
    // 粒 ends the first drug's text and "Vit" begins the next one's. A search over the texts laid
    // end to end must not report a match that spans both.
    QTest::newRow("drugs: never across two rows") << "Edt1" << u("粒Vit") << QStringList();
    // Even the drug's full name does not find it, because the null pinyin makes its whole joined
    // text null.
    QTest::newRow("drugs: null pinyin never matches") << "Edt1" << u("布洛芬") << QStringList();
    // In an SQL LIKE pattern the percent sign stands for any text and would list every drug that
    // has a pinyin. Typed here, it has to find only the name that contains it.
    QTest::newRow("drugs: percent is text") << "Edt1"
                                            << "%" << QStringList{u("50%葡萄糖")};
    // As a LIKE pattern the underscore would match any single character. Here it finds only the
    // drug with an underscore in its name.
    QTest::newRow("drugs: underscore is text") << "Edt1"
                                               << "_" << QStringList{u("a_b\\c")};
    QTest::newRow("drugs: backslash is text") << "Edt1"
                                              << "\\" << QStringList{u("a_b\\c")};
    // A quote put straight into an SQL statement would end the text there. The match is in the
    // size "x'y" of the last drug.
    QTest::newRow("drugs: quote is text") << "Edt1"
                                          << "x'y" << QStringList{u("a_b\\c")};
    // Read as a pattern this would match "a_b\c", which has an a and later a b. Read as text it
    // matches nothing.
    QTest::newRow("drugs: pattern signs are text") << "Edt1"
                                                   << "a%b" << QStringList();

    QTest::newRow("formulas: diagnosis anywhere") << "Edt2" << u("感冒") << QStringList{u("银翘散")};
    QTest::newRow("formulas: empty text hides a null diagnosis") << "Edt2"
                                                                 << "" << QStringList{u("银翘散")};
    QTest::newRow("formulas: pinyin, any case") << "Edt2"
                                                << "YQ" << QStringList{u("银翘散")};

    // 无名 is a man too, but his pinyin is null, so he is missing from the result.
    QTest::newRow("prescriptions: sex anywhere") << "Edt3" << u("男") << QStringList{u("张三"), u("李四")};
    QTest::newRow("prescriptions: initials") << "Edt3"
                                             << "ZS" << QStringList{u("张三")};
    // 无号 has no phone and is still listed, as the phone is not among the columns joined for this
    // box. Only 无名, with the null pinyin, is hidden.
    QTest::newRow("prescriptions: empty text hides a null joined column")
        << "Edt3"
        << "" << QStringList{u("张三"), u("李四"), u("王五"), u("无号")};
    // 李四's number 021-88001234 contains a 1 but does not begin with it, so he is not listed. The
    // phone box matches beginnings, while the other boxes match anywhere.
    QTest::newRow("phone: from the start") << "EdtDh"
                                           << "1" << QStringList{u("张三"), u("王五")};
    QTest::newRow("phone: not in the middle") << "EdtDh"
                                              << "88" << QStringList();
    // Here 无号 is the one hidden, for the null phone, while 无名 with the number 0551 is shown. It is
    // the reverse of the name box.
    QTest::newRow("phone: empty text hides a null phone")
        << "EdtDh"
        << "" << QStringList{u("张三"), u("李四"), u("王五"), u("无名")};
    QTest::newRow("phone: percent is text") << "EdtDh"
                                            << "%" << QStringList();
}

void SourceListsTest::filters() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    Desk d;
    // Each row serves some of the cases in filters_data. The two with a null column, 布洛芬 and 四君子汤,
    // are listed by listAll but hidden by every filter.
    addDrug(d.db(), "阿莫西林胶囊", "amxljn", "0.25g*24粒");
    addDrug(d.db(), "Vitamin C", "vc", "100mg");
    addDrug(d.db(), "布洛芬", nullptr, "0.3g");
    addDrug(d.db(), "50%葡萄糖", "50ptt", "20ml");
    addDrug(d.db(), "a_b\\c", "ab", "x'y");
    addFormula(d.db(), "银翘散", "yqs", "风热感冒", "金银花15g");
    addFormula(d.db(), "四君子汤", "sjzt", nullptr, "人参9g");
    addPrescription(d.db(), "张三", "zs", "男", "13800000000");
    addPrescription(d.db(), "李四", "ls", "男", "021-88001234");
    addPrescription(d.db(), "王五", "ww", "女", "15900000000");
    addPrescription(d.db(), "无名", nullptr, "男", "0551");
    addPrescription(d.db(), "无号", "wh", "女", nullptr);
    d.tabs.listAll();
    QCOMPARE(control<DataGrid>(d.tabs, "Ypb")->rows()->rowCount(),
             5); // listing all shows the rows with null columns too
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->rows()->rowCount(), 5);

    auto *edit = d.tabs.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    // A box that already holds other text, so the empty text is a real change.
    edit->setText(QStringLiteral("zzz"));
    // The box is emptied by keys, as a user would do it. When the row's text is empty, the insert
    // below changes nothing, so this deletion is the change that sets off the filter.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->insert(text);
    // Edt3 and EdtDh both filter the list of earlier prescriptions, so every box but the first two
    // leads to that grid.
    DataGrid *grid = box == QLatin1String("Edt1")   ? control<DataGrid>(d.tabs, "Ypb")
                     : box == QLatin1String("Edt2") ? control<DataGrid>(d.tabs, "Yfb2")
                                                    : control<DataGrid>(d.tabs, "YF1");
    QCOMPARE(listed(grid), expected);
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void SourceListsTest::refreshListsAllAndKeepsTheSearchText() {
    Desk d;
    addDrug(d.db(), "当归", "dg", "饮片");
    addDrug(d.db(), "黄芪", "hq", "饮片");
    d.tabs.listAll();
    // The letters arrive one by one, so the list is filtered by "h" and then by "hq".
    QTest::keyClicks(control<QLineEdit>(d.tabs, "Edt1"), QStringLiteral("hq"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "Ypb")), QStringList{u("黄芪")});
    // The button lists every row without regard to the search text and leaves that text in its
    // box. Afterwards the box says "hq" while both drugs are shown, which is intended.
    QTest::mouseClick(control<QPushButton>(d.tabs, "BtnListYp"), Qt::LeftButton);
    QCOMPARE(listed(control<DataGrid>(d.tabs, "Ypb")), QStringList({u("当归"), u("黄芪")}));
    QCOMPARE(control<QLineEdit>(d.tabs, "Edt1")->text(), QStringLiteral("hq"));
}

// The search columns of the prescriptions are indexed; the index's own order
// (by name) must not leak into the list, filtered or not.
void SourceListsTest::prescriptionsKeepTheirStoredOrder() {
    // The query plan read below is SQLite's, so the case makes sense only for the database file.
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    Desk d;
    // The rows are stored in an order that is neither that of the names' pinyin nor that of the
    // phones, which run down from 139 to 136. A list that took its order from an index would
    // differ from the stored one.
    addPrescription(d.db(), "赵六", "zl", "男", "139");
    addPrescription(d.db(), "张三", "zs", "男", "138");
    addPrescription(d.db(), "王五", "ww", "女", "137");
    addPrescription(d.db(), "李四", "ls", "男", "136");
    // Asks only for the key and the searched columns, so SQLite can answer from an index alone.
    // The fourth column of its plan is the description. Without an index in the plan, the checks
    // of the order below would prove nothing.
    Statement explain = d.db().prepare(u("explain query plan select 序号, 姓名||拼音||性别, 电话 from cfb"));
    QVERIFY(explain.next());
    const QString plan = explain.value(3).toString();
    QVERIFY2(plan.contains(u("INDEX")), qPrintable(plan));
    d.tabs.listAll();
    const QStringList stored{u("赵六"), u("张三"), u("王五"), u("李四")};
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), stored);
    // "13" begins all four numbers, so the filter keeps every row and the order is the only thing
    // that can go wrong.
    QTest::keyClicks(control<QLineEdit>(d.tabs, "EdtDh"), QStringLiteral("13"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), stored);
    // The phone box is emptied first, so that the rows expected next follow from the sex alone.
    control<QLineEdit>(d.tabs, "EdtDh")->clear();
    control<QLineEdit>(d.tabs, "Edt3")->setText(u("男"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList({u("赵六"), u("张三"), u("李四")}));
}

// The texts the filters search are kept between keystrokes; every kind of
// change to the table must still show at the next filter.
void SourceListsTest::rowDeletedAfterTheListingLeavesTheSlipAlone() {
    Desk d;
    // Row 79 is the only 王五 among a hundred rows, so the deletion by name below removes exactly
    // that one. It also lies far below the first screenful.
    for (int i = 0; i < 100; ++i)
        addPrescription(d.db(), i == 79 ? "王五" : "张三", "zs", "男", "138");
    addDrug(d.db(), "黄芪", "hq", "饮片");
    addDrug(d.db(), "当归", "dg", "饮片");
    addFormula(d.db(), "银翘散", "yqs", "风热感冒", "金银花15g");
    addFormula(d.db(), "四君子汤", "sjzt", "脾胃气虚", "人参9g");
    d.tabs.listAll();
    // The slip gets its own content before the clicks. A click that took its data from the stale
    // listing would overwrite one of these three fields.
    control<QLineEdit>(d.slip, "name1")->setText(u("李四"));
    control<QLineEdit>(d.slip, "zd")->setText(u("感冒"));
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(u("Rp"));

    // Another computer deletes the rows the doctor is about to click.
    d.db().exec(u("delete from cfb where 姓名='王五'"));
    d.db().exec(u("delete from ypb where 名称='当归'"));
    d.db().exec(u("delete from yfb where 名称='四君子汤'"));
    // For each grid the row to click, which still shows though it is gone from the table, and the
    // number of rows afterwards: 100 less one is 99, and 2 less one is 1.
    const struct {
        DataGrid *grid;
        int row;
        int rowsAfter;
    } clicks[] = {{control<DataGrid>(d.tabs, "YF1"), 79, 99},
                  {control<DataGrid>(d.tabs, "Ypb"), 1, 1},
                  {control<DataGrid>(d.tabs, "Yfb2"), 1, 1}};
    for (const auto &click : clicks) {
        showTabOf(d.tabs, click.grid);
        // Row 79 has to be brought into view, or the place computed by clickRow would lie outside
        // the visible list and hit nothing.
        click.grid->scrollTo(click.grid->rows()->index(click.row, 0));
        clickRow(d.tabs, click.grid, click.row);
        // Clicking the vanished row made the grid list again, so it now shows what is stored.
        QCOMPARE(click.grid->rows()->rowCount(), click.rowsAfter);
    }
    QCOMPARE(control<QLineEdit>(d.slip, "name1")->text(), u("李四"));
    QCOMPARE(control<QLineEdit>(d.slip, "zd")->text(), u("感冒"));
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), u("Rp"));
    // The user gets no message either. The shorter list is the only sign that the row is gone.
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void SourceListsTest::anotherFileBehindTheConnectionIsReadAfresh() {
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    Desk d;
    addPrescription(d.db(), "张三", "zs", "男", "138");
    d.tabs.listAll();
    // This first search makes the list build its search texts from the old file, so that there is
    // something outdated to keep.
    control<QLineEdit>(d.tabs, "Edt3")->setText(QStringLiteral("zs"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList{u("张三")});

    // A restore swaps the file while the connection is closed; the engine's
    // counters start afresh and may even match the old ones.
    const QString other = d.t.dir() + QStringLiteral("/other.mdb");
    // The whole swap happens while the connection is closed. The copy is changed through a
    // connection of its own and closed again before it takes the place of the old file.
    d.db().withConnectionClosed([&] {
        QVERIFY(QFile::copy(d.t.path(), other));
        FileDatabase copy(other, kTestKey);
        copy.open();
        copy.exec(u("update cfb set 姓名='赵六', 拼音='zl'"));
        copy.close();
        // QFile::rename does not overwrite, so the old file has to go first.
        QVERIFY(QFile::remove(d.t.path()));
        QVERIFY(QFile::rename(other, d.t.path()));
    });
    // The text must differ from "zs", or the box would report no change and no filter would run.
    // Both the old pinyin "zs" and the new "zl" contain "z", so the name listed tells which file
    // was read.
    control<QLineEdit>(d.tabs, "Edt3")->setText(QStringLiteral("z"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList{u("赵六")});
}

void SourceListsTest::filtersSeeChangesMadeSinceTheLastListing() {
    Desk d;
    addPrescription(d.db(), "张三", "zs", "男", "138");
    d.tabs.listAll();

    // Only the list is asked for again after this, with no search typed, so the row has to come in
    // through listPrescriptions.
    addPrescription(d.db(), "张四", "zs", "男", "139"); // a save appends a row
    d.tabs.listPrescriptions();
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList({u("张三"), u("张四")}));

    // The changed row keeps its place but loses its match: its pinyin is now "z3", so "zs" finds
    // only 张四.
    d.db().exec(u("update cfb set 姓名='赵三', 拼音='z3' where 姓名='张三'"));
    control<QLineEdit>(d.tabs, "Edt3")->setText(QStringLiteral("zs"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList{u("张四")});

    // One row goes and one comes, so the table has two rows as before. A check that only counted
    // rows would miss this change.
    d.db().exec(u("delete from cfb where 姓名='张四'"));
    addPrescription(d.db(), "张五", "zs", "男", "137");
    control<QLineEdit>(d.tabs, "Edt3")->setText(QStringLiteral("z"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList({u("赵三"), u("张五")}));

    // A row written by another program sharing the file or the server.
    d.db().another()->exec(u("update cfb set 电话='150' where 姓名='张五'"));
    // The write came through a second connection. The wait lets the first one learn of it before
    // the next filter runs.
    awaitOthersWrites(d.db());
    // Only the new number 150 begins with "15"; 赵三 still has 138. With the old texts the list
    // would be empty.
    control<QLineEdit>(d.tabs, "EdtDh")->setText(QStringLiteral("15"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList{u("张五")});
}

// After a save the list of every earlier prescription takes the new row
// at its end without being read again; it still shows as after any listing:
// the first row current, the list at its top, rows changed meanwhile (by the
// records browser) drawn as they are now.
void SourceListsTest::savedRowJoinsTheListOfEveryRow() {
    Desk d;
    // Sixty rows are more than the list can show at once, so it can be scrolled away from its top
    // below.
    for (int i = 0; i < 60; ++i)
        addPrescription(d.db(), QStringLiteral("病人%1").arg(i).toUtf8().constData(), "br", "男", "138");
    showTabOf(d.tabs, control<DataGrid>(d.tabs, "YF1"));
    d.tabs.listPrescriptions();
    QStringList expected = listed(control<DataGrid>(d.tabs, "YF1"));
    // The current row and the scroll position are both moved away from the start. Without this,
    // the checks for row 0 and position 0 would hold even if the listing did not reset them.
    clickRow(d.tabs, control<DataGrid>(d.tabs, "YF1"), 3);
    control<DataGrid>(d.tabs, "YF1")->scrollToBottom();
    // 序号 1 is the first row added to the fresh database. The name shows in the list and the
    // prescription in the box under it, so both have to be read again.
    d.db().exec(u("update cfb set 姓名 = '改名', 处方 = '新处方' where 序号 = 1"));
    addPrescription(d.db(), "新病人", "xbr", "女", "139");
    d.tabs.listPrescriptions();

    // The expected list is the one from before the save with the first name changed and the new
    // patient at the end: 61 rows in all.
    expected[0] = u("改名");
    expected << u("新病人");
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), expected);
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->currentIndex().row(), 0);
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->verticalScrollBar()->value(), 0);
    // The first row became current again, so the box shows its prescription as it is now stored,
    // not as it was first listed.
    QCOMPARE(control<QPlainTextEdit>(d.tabs, "DBMemo1")->toPlainText(), u("新处方"));

    // Listed from a search, the save lists every row again, search or not.
    control<QLineEdit>(d.tabs, "Edt3")->setText(u("xbr"));
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList{u("新病人")});
    addPrescription(d.db(), "又一个", "yyg", "女", "137");
    // "xbr" is still in the box and the new row's pinyin is "yyg". The row is expected all the
    // same, because this call lists every row and does not apply the search.
    d.tabs.listPrescriptions();
    expected << u("又一个");
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), expected);
    QCOMPARE(control<QLineEdit>(d.tabs, "Edt3")->text(), u("xbr"));
}

// On a server another computer's writes reach the lists with no click: the
// search typed stays, and so does the row the user is on.
void SourceListsTest::listsFollowAnotherComputer() {
    if (!testsRunOnServer())
        QSKIP("other computers' writes are followed on a server");
    Desk d;
    for (const char *name : {"甲", "乙", "丙"})
        addPrescription(d.db(), name, "br", "男", "138");
    control<QLineEdit>(d.tabs, "Edt3")->setText(u("br"));
    showTabOf(d.tabs, control<DataGrid>(d.tabs, "YF1"));
    clickRow(d.tabs, control<DataGrid>(d.tabs, "YF1"), 1);
    // Taking the writes once starts the listening and shows that nothing is pending. What the loop
    // below finds therefore comes from the other connection.
    QVERIFY(!d.db().takeOthersWrites().any()); // listening from here on
    const std::unique_ptr<Database> other = d.db().another();
    // A second connection to the same database plays the other computer. It writes a new row that
    // matches the search, one that does not and a change to a listed row.
    addPrescription(*other, "丁", "br", "女", "139");
    addPrescription(*other, "不相干", "bxg", "女", "139");
    other->exec(u("update cfb set 姓名 = '甲改' where 姓名 = '甲'"));
    QElapsedTimer clock;
    clock.start();
    // Waits up to ten seconds and looks every 20 ms, with events handled in between. If nothing
    // arrives, the test goes on and the comparison of the list fails.
    while (!d.db().takeOthersWrites().any() && clock.elapsed() < 10000)
        QTest::qWait(20);
    d.tabs.followOthersWrites();
    // 甲改 kept the pinyin "br" and stays in the search, 丁 joins at the end, and 不相干 with "bxg" is
    // left out.
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), QStringList({u("甲改"), u("乙"), u("丙"), u("丁")}));
    // 乙 was clicked and is still the current row, although the row above it changed and one was
    // added below.
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->currentIndex().row(), 1);
    QCOMPARE(control<QLineEdit>(d.tabs, "Edt3")->text(), u("br"));
}

void SourceListsTest::drugClick_data() {
    QTest::addColumn<bool>("herbal");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("after");

    // Row 0 has a usage, row 1 none.
    QTest::newRow("western, usage gives two lines")
        << false << "" << 0 << u("阿莫西林胶囊  0.25g*24粒\n    用法:口服 0.5g tid");
    // Without a usage the second line is left out altogether. The first line is the name, two
    // blanks and the size.
    QTest::newRow("western, no usage gives one line") << false << "" << 1 << u("黄芪  饮片");
    // The click adds to the text already there. "Rp" does not end its line, so a line break is put
    // before the drug.
    QTest::newRow("western, after existing text") << false << "Rp" << 1 << u("Rp\n黄芪  饮片");
    // The text already ends in a line break, so no second one is added and no empty line appears.
    QTest::newRow("western, after a finished line") << false << "Rp\n" << 1 << u("Rp\n黄芪  饮片");
    // For herbal slips the usage follows the name directly and the size is left out, as the doctor
    // writes the amount there.
    QTest::newRow("herbal, first drug") << true << "" << 0 << u("阿莫西林胶囊口服 0.5g tid");
    // Four blanks part the drugs on the line. 黄芪 has no usage in this test, so only its name is
    // added.
    QTest::newRow("herbal, next drug on the same line") << true << u("当归10g") << 1 << u("当归10g    黄芪");
}

void SourceListsTest::drugClick() {
    QFETCH(bool, herbal);
    QFETCH(QString, before);
    QFETCH(int, row);
    QFETCH(QString, after);

    Desk d;
    addDrug(d.db(), "阿莫西林胶囊", "amxljn", "0.25g*24粒", "口服 0.5g tid");
    addDrug(d.db(), "黄芪", "hq", "饮片", "");
    d.tabs.listAll();
    // The box CB1 switches the slip between the two ways of writing a drug. It is read at the
    // click, so it has to be set before it.
    control<QCheckBox>(d.slip, "CB1")->setChecked(herbal);
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(before);
    clickRow(d.tabs, control<DataGrid>(d.tabs, "Ypb"), row);
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), after);
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void SourceListsTest::herbalDrugsRunOnOneLine() {
    Desk d;
    addDrug(d.db(), "当归", "dg", "饮片", "10g");
    addDrug(d.db(), "黄芪", "hq", "饮片", "15g");
    d.tabs.listAll();
    control<QCheckBox>(d.slip, "CB1")->setChecked(true);
    clickRow(d.tabs, control<DataGrid>(d.tabs, "Ypb"), 0);
    clickRow(d.tabs, control<DataGrid>(d.tabs, "Ypb"), 1);
    // The second click starts from what the first one wrote, so this also shows that the first
    // leaves no line break behind. The size 饮片 appears for neither drug.
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), u("当归10g    黄芪15g"));
}

void SourceListsTest::formulaClickReplacesOnlyThePrescription() {
    Desk d;
    // The stored text has Windows line ends. The text boxes hand it back with a plain line feed,
    // which is why the expected texts below have "\n".
    addFormula(d.db(), "银翘散", "yqs", "风热感冒", "金银花15g 连翘15g\r\n水煎服");
    addFormula(d.db(), "四君子汤", "sjzt", "脾胃气虚", "人参9g");
    d.tabs.listAll();
    QCOMPARE(control<QPlainTextEdit>(d.tabs, "mm1")->toPlainText(),
             u("金银花15g 连翘15g\n水煎服")); // the first row is current
    // The diagnosis differs from those of both formulas, so the check at the end would notice if a
    // click had copied one into the slip.
    control<QLineEdit>(d.slip, "zd")->setText(u("咳嗽"));
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(u("旧的处方"));

    // Row 1 is clicked first because row 0 is already current. The click thus has to move the
    // current row, which changes the box beside the list, and fill the slip.
    clickRow(d.tabs, control<DataGrid>(d.tabs, "Yfb2"), 1);
    QCOMPARE(control<QPlainTextEdit>(d.tabs, "mm1")->toPlainText(), u("人参9g"));
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), u("人参9g"));
    clickRow(d.tabs, control<DataGrid>(d.tabs, "Yfb2"), 0);
    // The first formula has replaced the second. Unlike drugs, formulas are not added to the text
    // already there.
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), u("金银花15g 连翘15g\n水煎服"));
    QCOMPARE(control<QLineEdit>(d.slip, "zd")->text(), u("咳嗽"));
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void SourceListsTest::earlierPrescriptionFillsTheSlip() {
    Desk d;
    // The fee is stored as ten-thousandths: 125000 stands for 12.50. The list shows it as ￥12.50,
    // and the slip gets 12.5 to be edited.
    d.db().exec(
        u("insert into cfb (姓名, 拼音, 性别, 年龄, 电话, 住址, 日期, 诊断, 临床症状, 既往史, 处方, 备注, "
          "医生, 收费)"
          " values ('王芳', 'wf', '女', '34', '13912345678', '新华路8号', '2020-01-02', '风热感冒', '发热',"
          " '无', '银翘散\r\n水煎服', '多饮水\r\n忌辛辣', '李医生', 125000)"));
    d.tabs.listAll();
    // The box under the list is filled by the listing itself, before any click, because the first
    // row becomes current.
    QCOMPARE(control<QPlainTextEdit>(d.tabs, "DBMemo1")->toPlainText(), u("银翘散\n水煎服"));
    QCOMPARE(control<DataGrid>(d.tabs, "YF1")->rows()->index(0, 9).data().toString(),
             QStringLiteral("￥12.50"));
    control<QComboBox>(d.slip, "sex")->setCurrentIndex(0);
    clickRow(d.tabs, control<DataGrid>(d.tabs, "YF1"), 0);

    QCOMPARE(control<QLineEdit>(d.slip, "name1")->text(), u("王芳"));
    QCOMPARE(control<QComboBox>(d.slip, "sex")->currentText(), u("女"));
    QCOMPARE(control<QLineEdit>(d.slip, "Old")->text(), u("34"));
    QCOMPARE(control<QLineEdit>(d.slip, "date1")->text(), u("2024-03-15")); // today, not the stored date
    QCOMPARE(control<QLineEdit>(d.slip, "Tel1")->text(), u("13912345678"));
    QCOMPARE(control<QLineEdit>(d.slip, "address")->text(), u("新华路8号"));
    QCOMPARE(control<QLineEdit>(d.slip, "Lczz1")->text(), u("发热"));
    QCOMPARE(control<QLineEdit>(d.slip, "Jws1")->text(), u("无"));
    QCOMPARE(control<QLineEdit>(d.slip, "zd")->text(), u("风热感冒"));
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), u("银翘散\n水煎服"));
    QCOMPARE(control<QPlainTextEdit>(d.slip, "Bz")->toPlainText(), u("多饮水\n忌辛辣"));
    // The slip's fee has neither the currency sign nor the closing zero, unlike the same amount in
    // the list.
    QCOMPARE(control<QLineEdit>(d.slip, "Price")->text(), u("12.5"));
    QCOMPARE(control<QLineEdit>(d.slip, "Doctor")->text(), u("李医生"));
    QVERIFY(d.s.prompter.shown.isEmpty());
}

void SourceListsTest::earlierPrescriptionWithEmptyColumnsClearsTheFields() {
    Desk d;
    // The pinyin, the sex and the phone are null here. The name is the one text the test needs
    // from the row.
    addPrescription(d.db(), "赵六", nullptr, nullptr, nullptr);
    d.tabs.listAll();
    // Every field is given some text first, so that an empty one afterwards is the work of the
    // click. A field skipped because its column is null would leave the last patient's data in the
    // next one's slip.
    for (QLineEdit *e : {control<QLineEdit>(d.slip, "Old"), control<QLineEdit>(d.slip, "Tel1"),
                         control<QLineEdit>(d.slip, "address"), control<QLineEdit>(d.slip, "Lczz1"),
                         control<QLineEdit>(d.slip, "Jws1"), control<QLineEdit>(d.slip, "zd"),
                         control<QLineEdit>(d.slip, "Price"), control<QLineEdit>(d.slip, "Doctor")})
        e->setText(QStringLiteral("old"));
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(QStringLiteral("old"));
    control<QPlainTextEdit>(d.slip, "Bz")->setPlainText(QStringLiteral("old"));
    clickRow(d.tabs, control<DataGrid>(d.tabs, "YF1"), 0);

    QCOMPARE(control<QLineEdit>(d.slip, "name1")->text(), u("赵六"));
    // A null sex has to leave the box without a choice, not on whatever entry it had before.
    QCOMPARE(control<QComboBox>(d.slip, "sex")->currentText(), QString());
    for (QLineEdit *e : {control<QLineEdit>(d.slip, "Old"), control<QLineEdit>(d.slip, "Tel1"),
                         control<QLineEdit>(d.slip, "address"), control<QLineEdit>(d.slip, "Lczz1"),
                         control<QLineEdit>(d.slip, "Jws1"), control<QLineEdit>(d.slip, "zd"),
                         control<QLineEdit>(d.slip, "Price"), control<QLineEdit>(d.slip, "Doctor")})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(control<QTextEdit>(d.slip, "Memo1")->toPlainText().isEmpty());
    QVERIFY(control<QPlainTextEdit>(d.slip, "Bz")->toPlainText().isEmpty());
    // The date is no leftover from the row either: it is set to today, as for a row with all its
    // columns filled.
    QCOMPARE(control<QLineEdit>(d.slip, "date1")->text(), u("2024-03-15"));
}

void SourceListsTest::closedSlipRefuses_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("message");
    // The number is the index into the array of grids in closedSlipRefuses, so the two have to
    // keep the same order. The messages differ only in the last words, which name the action.
    QTest::newRow("drugs") << 0 << u("请单击<新建>按钮，打开处方笺再进行开处方！");
    QTest::newRow("formulas") << 1 << u("请单击<新建>按钮，打开处方笺再进行调验方！");
    QTest::newRow("earlier prescriptions") << 2 << u("请单击<新建>按钮，打开处方笺再进行调原方！");
}

void SourceListsTest::closedSlipRefuses() {
    QFETCH(int, list);
    QFETCH(QString, message);

    Desk d;
    addDrug(d.db(), "黄芪", "hq", "饮片", "15g");
    addFormula(d.db(), "银翘散", "yqs", "风热感冒", "金银花15g");
    addPrescription(d.db(), "张三", "zs", "男", "138");
    d.tabs.listAll();
    // Hiding the slip is what closes it. Its fields still exist and can be given text, which the
    // last two checks compare.
    d.slip.hide();
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(QStringLiteral("Rp"));
    control<QLineEdit>(d.slip, "name1")->setText(QStringLiteral("x"));
    // In the order of the list numbers in closedSlipRefuses_data.
    DataGrid *grids[] = {control<DataGrid>(d.tabs, "Ypb"), control<DataGrid>(d.tabs, "Yfb2"),
                         control<DataGrid>(d.tabs, "YF1")};
    clickRow(d.tabs, grids[list], 0);

    // The lists are filled, so the message can only be due to the closed slip, and there is just
    // one.
    QCOMPARE(d.s.prompter.shown.size(), 1);
    const Message &m = d.s.prompter.shown.first();
    QCOMPARE(m.caption, u("提示"));
    QCOMPARE(m.icon, Icon::Information);
    QCOMPARE(m.buttons, Buttons(Ok));
    QCOMPARE(m.text, message);
    // Both fields are checked for all three lists. A click on an earlier prescription would have
    // changed the name as well as the prescription.
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), QStringLiteral("Rp"));
    QCOMPARE(control<QLineEdit>(d.slip, "name1")->text(), QStringLiteral("x"));
}

void SourceListsTest::emptyListsRefuse() {
    Desk d;
    d.tabs.listAll();
    control<QTextEdit>(d.slip, "Memo1")->setPlainText(QStringLiteral("Rp"));
    // A click anywhere on a grid that lists nothing.
    for (DataGrid *g : {control<DataGrid>(d.tabs, "Ypb"), control<DataGrid>(d.tabs, "Yfb2"),
                        control<DataGrid>(d.tabs, "YF1")}) {
        showTabOf(d.tabs, g);
        // clickRow cannot be used, as there is no row whose place it could ask for. The point lies
        // just inside the grid's upper left corner.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    }
    // One message for each grid, in the order of the clicks. The slip is open here, so the reason
    // given is the empty list.
    QCOMPARE(d.s.prompter.texts(),
             QStringList({u("药品表中没有药品，不能开处方。"), u("当前验方内容为空,不能进行选择 ！"),
                          u("当前原处方中没有数据，不能进行选择 ！")}));
    for (const Message &m : d.s.prompter.shown) {
        QCOMPARE(m.caption, u("提示"));
        QCOMPARE(m.icon, Icon::Information);
    }
    QCOMPARE(control<QTextEdit>(d.slip, "Memo1")->toPlainText(), QStringLiteral("Rp"));
}

void SourceListsTest::databaseErrorLeavesTheListEmpty() {
    // The error text expected below is SQLite's own wording.
    if (testsRunOnServer())
        QSKIP("a case of the database file");
    Desk d;
    addFormula(d.db(), "银翘散", "yqs", "风热感冒", "金银花15g");
    d.tabs.listAll();
    QCOMPARE(control<DataGrid>(d.tabs, "Yfb2")->rows()->rowCount(), 1);
    // Dropping the table makes the next query on it fail, while the list on the screen still holds
    // its one row.
    d.db().exec(u("drop table yfb"));
    // A single key, so the filter runs once and exactly one message can be expected.
    QTest::keyClicks(control<QLineEdit>(d.tabs, "Edt2"), QStringLiteral("y"));

    QCOMPARE(d.s.prompter.shown.size(), 1);
    QVERIFY2(d.s.prompter.shown.first().text.contains(QStringLiteral("no such table: yfb")),
             qPrintable(d.s.prompter.shown.first().text));
    QCOMPARE(d.s.prompter.shown.first().icon, Icon::Critical);
    // The old row must go as well. Left standing, it could still be clicked though its table
    // cannot be read.
    QCOMPARE(control<DataGrid>(d.tabs, "Yfb2")->rows()->rowCount(), 0);
    QVERIFY(control<QPlainTextEdit>(d.tabs, "mm1")->toPlainText().isEmpty());
    // The other lists are not touched.
    d.tabs.listDrugs();
    // Still the one message from before, so listing the drugs went through without an error.
    QCOMPARE(d.s.prompter.shown.size(), 1);
}

// The desk shows its lists at once; the earlier prescriptions follow from a
// read in the background, and a text typed meanwhile is applied then.
void SourceListsTest::prescriptionsAreReadAfterTheDeskShows() {
    Desk d;
    addDrug(d.db(), "阿莫西林胶囊", "amxljn", "0.25g*24粒");
    for (const char *name : {"张三", "李四", "张五"})
        addPrescription(d.db(), name, "x", "男", "138");
    // Undoes the reading done in Desk's constructor, so that the next listing takes the way of a
    // first start and reads the prescriptions in the background.
    d.prescriptions.forget();
    d.tabs.listAll();
    QCOMPARE(listed(control<DataGrid>(d.tabs, "Ypb")), QStringList{u("阿莫西林胶囊")});
    // Typed while the rows may still be on their way. The text has to be kept and applied to them
    // when they arrive.
    control<QLineEdit>(d.tabs, "Edt3")->setText(u("张"));
    // Handles events while it waits, which lets the result of the background read reach the list.
    QTRY_VERIFY(!d.tabs.isWaitingForRows());
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")), (QStringList{u("张三"), u("张五")}));
    // A row added afterwards shows at the next listing, without waiting.
    addPrescription(d.db(), "张六", "x", "女", "139");
    d.tabs.listPrescriptions();
    // All four rows, 李四 too, although "张" is still typed: listPrescriptions lists every row. With
    // the search applied there would be three.
    QCOMPARE(listed(control<DataGrid>(d.tabs, "YF1")).size(), 4);
}

// The test class is declared in this source file, so the code that moc generates for it has to be
// included here, after the class.
QTEST_MAIN(SourceListsTest)
#include "test_source_lists.moc"
