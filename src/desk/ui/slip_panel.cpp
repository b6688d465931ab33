#include "desk/ui/slip_panel.h"

#include "platform/ui/gbk_limit.h"
#include "platform/ui/key_filters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

namespace qm {

namespace {

// Flat boxes on the white sheet: no frame, only a faint line to write on.
const QString kFlatEdit = QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #b0b0b0; "
                                         "background: white; }");
const QString kFlatMemo = QStringLiteral("border: 1px solid #d0d0d0; background: white;");

constexpr int kRowHeight = 22;
constexpr int kRight = 425; // right margin of the fields
constexpr int kButtonWidth = 20;

QLabel *label(QWidget *slip, const QString &text, int x, int y) {
    auto *l = new QLabel(text, slip);
    l->move(x, y + 3);
    l->adjustSize();
    return l;
}

QLineEdit *edit(QWidget *slip, const char *name, int limit, QRect at, const QString &allowedChars = {}) {
    auto *e = new QLineEdit(slip);
    e->setObjectName(QString::fromLatin1(name));
    e->setStyleSheet(kFlatEdit);
    e->setGeometry(at);
    limitGb2312(e, limit, allowedChars);
    return e;
}

QToolButton *listButton(QWidget *slip, const char *name, const QString &hint, int y) {
    auto *b = new QToolButton(slip);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("▼"));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(kRight - kButtonWidth + 4, y, kButtonWidth, kRowHeight);
    return b;
}

void rule(QWidget *slip, int y) {
    auto *line = new QFrame(slip);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #808080;"));
    line->setGeometry(8, y, SlipPanel::kSize.width() - 16, 1);
}

// The prescription body takes Tab as text, so Ctrl+Tab and Ctrl+Shift+Tab
// leave it, as in other boxes that take Tab; the advice, fee and doctor
// lines after it are reached from the keyboard.
class CtrlTabLeaves : public QObject {
  public:
    CtrlTabLeaves(QWidget *box, QWidget *next, QWidget *previous)
        : QObject(box), next_(next), previous_(previous) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        const bool backwards = key->key() == Qt::Key_Backtab ||
                               (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut elsewhere takes it first
            return true;
        }
        (backwards ? previous_ : next_)->setFocus(Qt::TabFocusReason);
        return true;
    }

  private:
    QWidget *next_;
    QWidget *previous_;
};

// The pick-list buttons take no focus; F2 or Alt+Down in their field opens
// the field's list, as a drop-down list opens.
class KeyOpensList : public QObject {
  public:
    KeyOpensList(QWidget *field, QToolButton *button) : QObject(field), button_(button) {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool opens = (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) ||
                           (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier);
        if (!opens)
            return false;
        button_->click();
        return true;
    }

  private:
    QToolButton *button_;
};

} // namespace

void SlipPanel::setCautionLine(const QString &line) {
    LbCautions->setToolTip(line);
    LbCautions->setText(LbCautions->fontMetrics().elidedText(line, Qt::ElideRight, LbCautions->width() - 2));
    LbCautions->setVisible(!line.isEmpty());
    Memo1->resize(Memo1->width(), line.isEmpty() ? kMemoHeight : kMemoHeight - kCautionLineHeight);
}

SlipPanel::SlipPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlMain"));
    setFixedSize(kSize);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    LBbt = new QLabel(this);
    LBbt->setObjectName(QStringLiteral("LBbt"));
    LBbt->setAlignment(Qt::AlignCenter);
    QFont titleFont = LBbt->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    LBbt->setFont(titleFont);
    LBbt->setGeometry(8, 8, kSize.width() - 16, 32);
    rule(this, 44);

    // Patient lines.
    int y = 52;
    label(this, QStringLiteral("姓名:"), 10, y);
    name1 = edit(this, "name1", 10, {48, y, 90, kRowHeight});
    label(this, QStringLiteral("性别:"), 150, y);
    sex = new QComboBox(this);
    sex->setObjectName(QStringLiteral("sex"));
    sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    sex->setGeometry(186, y, 52, kRowHeight);
    label(this, QStringLiteral("年龄:"), 256, y);
    Old = edit(this, "Old", 3, {292, y, 40, kRowHeight}, kNumericChars);

    y += 26;
    label(this, QStringLiteral("就诊日期:"), 10, y);
    date1 = edit(this, "date1", 10, {72, y, 90, kRowHeight});
    label(this, QStringLiteral("电话:"), 180, y);
    Tel1 = edit(this, "Tel1", 20, {216, y, kRight - 216, kRowHeight}, kNumericChars);

    y += 26;
    label(this, QStringLiteral("住址:"), 10, y);
    address = edit(this, "address", 50, {48, y, kRight - kButtonWidth - 48, kRowHeight});
    BtnListDz = listButton(this, "BtnListDz", QStringLiteral("单击打开地址列表"), y);

    y += 26;
    label(this, QStringLiteral("临床症状:"), 10, y);
    Lczz1 = edit(this, "Lczz1", 200, {72, y, kRight - kButtonWidth - 72, kRowHeight});
    BtnListA1 = listButton(this, "BtnListA1", QStringLiteral("单击打开临床症状列表"), y);

    y += 26;
    label(this, QStringLiteral("既往史:"), 10, y);
    Jws1 = edit(this, "Jws1", 200, {60, y, kRight - kButtonWidth - 60, kRowHeight});
    BtnListJws = listButton(this, "BtnListJws", QStringLiteral("单击打开既往史列表"), y);

    y += 26;
    label(this, QStringLiteral("诊断:"), 10, y);
    zd = edit(this, "zd", 50, {48, y, kRight - kButtonWidth - 48, kRowHeight});
    BtnListZd = listButton(this, "BtnListZd", QStringLiteral("单击打开诊断列表"), y);
    rule(this, 208);

    // Prescription body.
    CB1 = new QCheckBox(QStringLiteral("中药处方"), this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setGeometry(kRight - 90, 212, 90, 20);
    auto *rp = new QLabel(QStringLiteral("Rp"), this);
    rp->setObjectName(QStringLiteral("RpMark"));
    QFont rpFont = rp->font();
    rpFont.setBold(true);
    rpFont.setItalic(true);
    rpFont.setPixelSize(30);
    rp->setFont(rpFont);
    rp->setGeometry(8, 230, 48, 40);
    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    Memo1->setTabChangesFocus(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setStyleSheet(QStringLiteral("QTextEdit {") + kFlatMemo + QStringLiteral("}"));
    Memo1->setGeometry(58, 234, kRight - 58, kMemoHeight);
    // The selection stays in sight while an abbreviation or a list is clicked.
    QPalette memoPal = Memo1->palette();
    memoPal.setBrush(QPalette::Inactive, QPalette::Highlight,
                     memoPal.brush(QPalette::Active, QPalette::Highlight));
    memoPal.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     memoPal.brush(QPalette::Active, QPalette::HighlightedText));
    Memo1->setPalette(memoPal);
    // The caution line takes the foot of the prescription body only while it says something.
    LbCautions = new QLabel(this);
    LbCautions->setObjectName(QStringLiteral("LbCautions"));
    LbCautions->setStyleSheet(QStringLiteral("color: #d00000;"));
    LbCautions->setGeometry(58, 234 + kMemoHeight - kCautionLineHeight, kRight - 58, kCautionLineHeight);
    LbCautions->hide();
    rule(this, 446);

    // Advice line.
    y = 452;
    label(this, QStringLiteral("医嘱:"), 10, y);
    Bz = new Gb2312LimitedPlainTextEdit(200, this);
    Bz->setObjectName(QStringLiteral("Bz"));
    Bz->setTabChangesFocus(true);
    Bz->setStyleSheet(QStringLiteral("QPlainTextEdit {") + kFlatMemo + QStringLiteral("}"));
    Bz->setGeometry(48, y, kRight - kButtonWidth - 48, 46);
    BtnListYz = listButton(this, "BtnListYz", QStringLiteral("单击打开医嘱列表"), y);
    rule(this, 504);

    // Fee line.
    y = 514;
    label(this, QStringLiteral("划价:"), 10, y + 2);
    Price = edit(this, "Price", 8, {48, y, 130, 28}, kNumericChars);
    QFont feeFont = Price->font();
    feeFont.setBold(true);
    feeFont.setPixelSize(16);
    Price->setFont(feeFont);
    label(this, QStringLiteral("药师:"), 250, y + 2);
    Doctor = edit(this, "Doctor", 10, {288, y + 3, kRight - 288, kRowHeight});

    const QList<QWidget *> enterFields = {name1, sex, date1, address, Lczz1, Jws1, zd, Doctor};
    for (QWidget *w : enterFields)
        enterMovesToNext(w);
    for (QWidget *w : {Old, Tel1, Price})
        numericKeysOnly(w);

    const QList<QWidget *> order = {name1, sex, Old,   date1, Tel1,  address, Lczz1,
                                    Jws1,  zd,  Memo1, Bz,    Price, Doctor,  CB1};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    new CtrlTabLeaves(Memo1, Bz, zd);
    new KeyOpensList(address, BtnListDz);
    new KeyOpensList(Lczz1, BtnListA1);
    new KeyOpensList(Jws1, BtnListJws);
    new KeyOpensList(zd, BtnListZd);
    new KeyOpensList(Bz, BtnListYz);
}

QWidget *SlipPanel::fieldOf(const QToolButton *listButton) const {
    const std::pair<const QToolButton *, QWidget *> fields[] = {
        {BtnListDz, address}, {BtnListA1, Lczz1}, {BtnListJws, Jws1}, {BtnListZd, zd}, {BtnListYz, Bz}};
    for (const auto &[button, field] : fields)
        if (button == listButton)
            return field;
    return nullptr;
}

QRect SlipPanel::prescriptionBody() const {
    return Memo1->geometry();
}

SlipText SlipPanel::text() const {
    return {LBbt->text(),         name1->text(),     sex->currentText(), Old->text(),   date1->text(),
            Tel1->text(),         address->text(),   Lczz1->text(),      Jws1->text(),  zd->text(),
            Memo1->toPlainText(), Bz->toPlainText(), Price->text(),      Doctor->text()};
}

void SlipPanel::clearForNew(const QString &today) {
    for (QLineEdit *e : {name1, Old, zd, address, Tel1, Lczz1, Jws1, Price})
        e->clear();
    date1->setText(today);
    Bz->clear();
    Memo1->clear();
}

void SlipPanel::insertIntoPrescription(const QString &text) {
    // An edit block of its own, so undo takes back the abbreviation alone and
    // not the typing before it.
    QTextCursor cursor = Memo1->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    Memo1->setTextCursor(cursor);
}

} // namespace qm
