#include "desk/ui/source_tabs.h"

#include "platform/database.h"
#include "ui/lazy_row_model.h"
#include "platform/money.h"
#include "platform/prompter.h"
#include "desk/ui/slip_panel.h"
#include "ui/data_grid.h"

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
#include <QVBoxLayout>

namespace qm {

namespace {

const char *const kGridHint = "在验方列表中单击验方记录，可加入处方表中";

QString str(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Stored texts end their lines with CR LF; the editors want plain new lines.
QString editorText(const QVariant &stored) {
    QString text = stored.toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Replaces the whole text of the prescription as one step the editor can undo.
void replaceText(QTextEdit *edit, const QString &text) {
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

QPushButton *refreshButton(QWidget *parent, const char *name) {
    auto *button = new QPushButton(QStringLiteral("刷新"), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit *searchBox(QWidget *parent, QBoxLayout *row, const char *name, const char *label) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    auto *caption = new QLabel(str(label), parent);
    caption->setBuddy(edit);
    row->addWidget(caption);
    row->addWidget(edit, 1);
    return edit;
}

QPlainTextEdit *memo(QWidget *parent, const char *name) {
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    return m;
}

// The grid over the memo, with a splitter the user can move.
QSplitter *gridOverMemo(QWidget *parent, DataGrid *grid, QPlainTextEdit *memo) {
    auto *splitter = new QSplitter(Qt::Vertical, parent);
    splitter->addWidget(grid);
    splitter->addWidget(memo);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

} // namespace

SourceTabs::SourceTabs(Database &db, Services services, SlipPanel &slip, QWidget *parent)
    : QTabWidget(parent), db_(db), services_(services), slip_(slip), drugs_(drugListSql()),
      formulas_(formulaListSql()), prescriptions_(prescriptionIndex()) {
    setObjectName(QStringLiteral("Pg1"));
    addTab(drugPage(), QStringLiteral("调药品(F3)"));
    addTab(formulaPage(), QStringLiteral("调验方(F4)"));
    addTab(prescriptionPage(), QStringLiteral("调原方(F5)"));

    for (List *list : {&drugs_, &formulas_, &prescriptions_}) {
        connect(list->grid->rows(), &LazyRowModel::loadFailed, this,
                [this, list](const QString &message) { showError(*list, message); });
    }
}

QWidget *SourceTabs::drugPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    BtnListYp = refreshButton(page, "BtnListYp");
    top->addWidget(BtnListYp);
    Edt1 = searchBox(page, top, "Edt1", "按药品拼音、规格查询");
    layout->addLayout(top);

    auto *model = new LazyRowModel(db_, drugListSql().row,
                                   {{QStringLiteral("名称"), QStringLiteral("药品名称"), 113},
                                    {QStringLiteral("单位"), {}, 32},
                                    {QStringLiteral("规格"), {}, 80},
                                    {QStringLiteral("用法"), {}, 120}},
                                   page);
    Ypb = new DataGrid(model, "Ypb", page);
    drugs_.grid = Ypb;
    layout->addWidget(Ypb, 1);

    connect(BtnListYp, &QPushButton::clicked, this, &SourceTabs::listDrugs);
    connect(Edt1, &QLineEdit::textChanged, this, &SourceTabs::filterDrugs);
    connect(Ypb, &DataGrid::cellClicked, this, &SourceTabs::pickDrug);
    return page;
}

QWidget *SourceTabs::formulaPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    btnListAyf = refreshButton(page, "btnListAyf");
    top->addWidget(btnListAyf);
    Edt2 = searchBox(page, top, "Edt2", "按验方拼音、诊断查询");
    layout->addLayout(top);

    auto *model = new LazyRowModel(db_, formulaListSql().row,
                                   {{QStringLiteral("名称"), {}, 77},
                                    {QStringLiteral("诊断"), {}, 103},
                                    {QStringLiteral("验方"), {}, 164, CellKind::Memo}},
                                   page);
    Yfb2 = new DataGrid(model, "Yfb2", page);
    Yfb2->setToolTip(str(kGridHint));
    formulas_.grid = Yfb2;
    mm1 = memo(page, "mm1");
    layout->addWidget(gridOverMemo(page, Yfb2, mm1), 1);

    connect(btnListAyf, &QPushButton::clicked, this, &SourceTabs::listFormulas);
    connect(Edt2, &QLineEdit::textChanged, this, &SourceTabs::filterFormulas);
    connect(Yfb2, &DataGrid::cellClicked, this, &SourceTabs::pickFormula);
    connect(Yfb2, &DataGrid::currentRowChanged, this,
            [this](int row) { showMemo(mm1, Yfb2, "验方", row); });
    return page;
}

QWidget *SourceTabs::prescriptionPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    BtnListA3 = refreshButton(page, "BtnListA3");
    top->addWidget(BtnListA3);
    Edt3 = searchBox(page, top, "Edt3", "按拼音查询");
    Edt3->setToolTip(QStringLiteral("按姓名、拼音、性别查询"));
    EdtDh = searchBox(page, top, "EdtDh", "按电话查询");
    layout->addLayout(top);

    auto *model = new LazyRowModel(db_, prescriptionListSql().row,
                                   {{QStringLiteral("姓名"), {}, 60},
                                    {QStringLiteral("性别"), {}, 37},
                                    {QStringLiteral("年龄"), {}, 32},
                                    {QStringLiteral("日期"), QStringLiteral("就诊日期"), 81},
                                    {QStringLiteral("诊断"), {}, 117},
                                    {QStringLiteral("临床症状"), {}, 99},
                                    {QStringLiteral("既往史"), {}, 102},
                                    {QStringLiteral("备注"), QStringLiteral("医嘱"), 106},
                                    {QStringLiteral("医生"), {}, 56},
                                    {QStringLiteral("收费"), {}, 53, CellKind::Money},
                                    {QStringLiteral("拼音"), {}, 44},
                                    {QStringLiteral("住址"), {}, 86},
                                    {QStringLiteral("电话"), {}, 108}},
                                   page);
    YF1 = new DataGrid(model, "YF1", page);
    YF1->setToolTip(str(kGridHint));
    prescriptions_.grid = YF1;
    DBMemo1 = memo(page, "DBMemo1");
    layout->addWidget(gridOverMemo(page, YF1, DBMemo1), 1);

    connect(BtnListA3, &QPushButton::clicked, this, &SourceTabs::listPrescriptions);
    connect(Edt3, &QLineEdit::textChanged, this, &SourceTabs::filterPrescriptionsByName);
    connect(EdtDh, &QLineEdit::textChanged, this, &SourceTabs::filterPrescriptionsByTel);
    connect(YF1, &DataGrid::cellClicked, this, &SourceTabs::pickPrescription);
    connect(YF1, &DataGrid::currentRowChanged, this,
            [this](int row) { showMemo(DBMemo1, YF1, "处方", row); });
    return page;
}

// A listing: bring the search texts up to date, take the rows, show the first.
template <typename Rows> void SourceTabs::showList(List &list, Rows rows) {
    try {
        list.keys.refresh(db_);
        list.grid->rows()->setRows(rows());
    } catch (const DbError &e) {
        showError(list, e.message());
        return;
    }
    list.grid->selectFirstRow();
}

// A failed statement leaves its list empty until the next listing.
void SourceTabs::showError(List &list, const QString &message) {
    list.keys.forget();
    list.grid->rows()->clear();
    list.grid->selectFirstRow();
    services_.prompter->show(window(), {QStringLiteral("Quenmori"), Icon::Critical, message, Ok});
}

void SourceTabs::showMemo(QPlainTextEdit *memo, DataGrid *grid, const char *field, int row) {
    memo->setPlainText(row < 0 ? QString() : editorText(grid->rows()->value(row, str(field))));
}

void SourceTabs::listDrugs() {
    showList(drugs_, [this] { return drugs_.keys.all(); });
}

void SourceTabs::listFormulas() {
    showList(formulas_, [this] { return formulas_.keys.all(); });
}

void SourceTabs::listPrescriptions() {
    showList(prescriptions_, [this] { return prescriptions_.keys.all(); });
}

void SourceTabs::listAll() {
    listDrugs();
    listFormulas();
    listPrescriptions();
}

void SourceTabs::filterDrugs() {
    showList(drugs_, [this] { return drugs_.keys.match(0, Edt1->text(), MatchFrom::Anywhere); });
}

void SourceTabs::filterFormulas() {
    showList(formulas_, [this] { return formulas_.keys.match(0, Edt2->text(), MatchFrom::Anywhere); });
}

void SourceTabs::filterPrescriptionsByName() {
    showList(prescriptions_,
             [this] { return prescriptions_.keys.match(0, Edt3->text(), MatchFrom::Anywhere); });
}

void SourceTabs::filterPrescriptionsByTel() {
    showList(prescriptions_,
             [this] { return prescriptions_.keys.match(1, EdtDh->text(), MatchFrom::Start); });
}

void SourceTabs::notice(const char *text) {
    services_.prompter->notice(window(), QStringLiteral("提示"), str(text));
}

void SourceTabs::pickDrug() {
    if (!slip_.isOpen())
        return notice("请单击<新建>按钮，打开处方笺再进行开处方！");
    LazyRowModel *rows = Ypb->rows();
    if (rows->rowCount() == 0)
        return notice("药品表中没有药品，不能开处方。");
    const int row = Ypb->currentRow();
    const QString name = rows->value(row, QStringLiteral("名称")).toString();
    const QString strength = rows->value(row, QStringLiteral("规格")).toString();
    const QString usage = rows->value(row, QStringLiteral("用法")).toString();

    const QString current = slip_.Memo1->toPlainText();
    QString added;
    if (slip_.CB1->isChecked()) {
        // Herbal prescriptions run the drugs on along one line.
        added = (current.isEmpty() ? QString() : QStringLiteral("    ")) + name + usage;
    } else {
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('\n')))
            added = QStringLiteral("\n");
        added += name + QStringLiteral("  ") + strength;
        if (!usage.isEmpty())
            added += QStringLiteral("\n    用法:") + usage;
    }
    QTextCursor cursor(slip_.Memo1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(added);
}

void SourceTabs::pickFormula() {
    if (!slip_.isOpen())
        return notice("请单击<新建>按钮，打开处方笺再进行调验方！");
    if (Yfb2->rows()->rowCount() == 0)
        return notice("当前验方内容为空,不能进行选择 ！");
    replaceText(slip_.Memo1, mm1->toPlainText());
}

void SourceTabs::pickPrescription() {
    if (!slip_.isOpen())
        return notice("请单击<新建>按钮，打开处方笺再进行调原方！");
    LazyRowModel *rows = YF1->rows();
    if (rows->rowCount() == 0)
        return notice("当前原处方中没有数据，不能进行选择 ！");
    const int row = YF1->currentRow();
    auto field = [&](const char *name) { return rows->value(row, str(name)); };
    auto text = [&](const char *name) { return field(name).toString(); };

    slip_.name1->setText(text("姓名"));
    // A sex other than the two choices leaves the selector blank, as the stored row has it.
    slip_.sex->setCurrentIndex(slip_.sex->findText(text("性别")));
    slip_.Old->setText(text("年龄"));
    slip_.date1->setText(services_.clock->today());
    slip_.Tel1->setText(text("电话"));
    slip_.address->setText(text("住址"));
    slip_.Lczz1->setText(text("临床症状"));
    slip_.Jws1->setText(text("既往史"));
    slip_.zd->setText(text("诊断"));
    replaceText(slip_.Memo1, editorText(field("处方")));
    slip_.Bz->setPlainText(editorText(field("备注")));
    const QVariant fee = field("收费");
    slip_.Price->setText(fee.isNull() ? QString() : moneyToPlainText(fee.toLongLong()));
    slip_.Doctor->setText(text("医生"));
}

} // namespace qm
