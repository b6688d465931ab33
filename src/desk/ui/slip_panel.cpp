/*
 * Builds the prescription sheet as a fixed-size widget with its controls placed by absolute
 * coordinates, and moves text into and out of it. Small local helpers make the labels, line edits,
 * list buttons and rules; two event filters add keys that the plain Qt controls lack. The
 * constructor lays the sheet out from top to bottom, then sets the Enter, numeric and Tab
 * behaviour once the fields exist. text() reads the fields into a SlipText, clearForNew() empties
 * them for the next patient, and setCautionLine() divides the foot of the prescription box between
 * text and warning.
 */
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
    // Fields with a list end at 425 - 20 = 405; the button runs from 409 to 429, which leaves a
    // 4-pixel gap before it and stays inside the 435-pixel sheet.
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
    // The filter is a child of the box it watches, so Qt deletes it with the box and the bare new
    // in SlipPanel's constructor needs no owner.
    CtrlTabLeaves(QWidget *box, QWidget *next, QWidget *previous)
        : QObject(box), next_(next), previous_(previous) {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // Qt can offer a key as ShortcutOverride first and, once that is accepted, deliver it as
        // an ordinary KeyPress. Both stages are handled here: the first claims the key, the second
        // moves the focus.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier, so both count
        // as backwards.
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
        // click() emits the same signal as the mouse, so whatever is connected to the button
        // serves both ways; on a disabled button it does nothing, though the key is still
        // consumed.
        button_->click();
        return true;
    }

  private:
    QToolButton *button_;
};

} // namespace

// The label shows as much of the line as fits in one row and keeps the full text as its tool tip.
// The prescription box gives up the height: 206 becomes 188, so with its top at 234 it ends at
// 422, where the label starts. An empty line hides the label and restores 206.
void SlipPanel::setCautionLine(const QString &line) {
    cautionLine_->setToolTip(line);
    cautionLine_->setText(
        cautionLine_->fontMetrics().elidedText(line, Qt::ElideRight, cautionLine_->width() - 2));
    cautionLine_->setVisible(!line.isEmpty());
    prescription_->resize(prescription_->width(),
                          line.isEmpty() ? kMemoHeight : kMemoHeight - kCautionLineHeight);
}

SlipPanel::SlipPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlMain"));
    setFixedSize(kSize);
    // A child widget does not paint its own background by default; with this flag it fills itself
    // with the Window colour, set to white below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("LBbt"));
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(20);
    title_->setFont(titleFont);
    title_->setGeometry(8, 8, kSize.width() - 16, 32);
    rule(this, 44);

    // Patient lines.
    int y = 52;
    // Rows are 26 apart, from y = 52 down to the diagnosis at 182, which ends at 204, just above
    // the rule at 208. The parts further down have fixed positions of their own, so an extra row
    // here means moving them too.
    label(this, QStringLiteral("姓名:"), 10, y);
    patientName_ = edit(this, "name1", 10, {48, y, 90, kRowHeight});
    label(this, QStringLiteral("性别:"), 150, y);
    sex_ = new QComboBox(this);
    sex_->setObjectName(QStringLiteral("sex"));
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    sex_->setGeometry(186, y, 52, kRowHeight);
    label(this, QStringLiteral("年龄:"), 256, y);
    age_ = edit(this, "Old", 3, {292, y, 40, kRowHeight}, kNumericChars);

    y += 26;
    label(this, QStringLiteral("就诊日期:"), 10, y);
    visitDay_ = edit(this, "date1", 10, {72, y, 90, kRowHeight});
    label(this, QStringLiteral("电话:"), 180, y);
    phone_ = edit(this, "Tel1", 20, {216, y, kRight - 216, kRowHeight}, kNumericChars);

    y += 26;
    label(this, QStringLiteral("住址:"), 10, y);
    address_ = edit(this, "address", 50, {48, y, kRight - kButtonWidth - 48, kRowHeight});
    addressList_ = listButton(this, "BtnListDz", QStringLiteral("单击打开地址列表"), y);

    y += 26;
    label(this, QStringLiteral("临床症状:"), 10, y);
    symptoms_ = edit(this, "Lczz1", 200, {72, y, kRight - kButtonWidth - 72, kRowHeight});
    symptomList_ = listButton(this, "BtnListA1", QStringLiteral("单击打开临床症状列表"), y);

    y += 26;
    label(this, QStringLiteral("既往史:"), 10, y);
    history_ = edit(this, "Jws1", 200, {60, y, kRight - kButtonWidth - 60, kRowHeight});
    historyList_ = listButton(this, "BtnListJws", QStringLiteral("单击打开既往史列表"), y);

    y += 26;
    label(this, QStringLiteral("诊断:"), 10, y);
    diagnosis_ = edit(this, "zd", 50, {48, y, kRight - kButtonWidth - 48, kRowHeight});
    diagnosisList_ = listButton(this, "BtnListZd", QStringLiteral("单击打开诊断列表"), y);
    rule(this, 208);

    // Prescription body.
    herbal_ = new QCheckBox(QStringLiteral("中药处方"), this);
    herbal_->setObjectName(QStringLiteral("CB1"));
    herbal_->setGeometry(kRight - 90, 212, 90, 20);
    auto *rp = new QLabel(QStringLiteral("Rp"), this);
    rp->setObjectName(QStringLiteral("RpMark"));
    QFont rpFont = rp->font();
    rpFont.setBold(true);
    rpFont.setItalic(true);
    rpFont.setPixelSize(30);
    rp->setFont(rpFont);
    rp->setGeometry(8, 230, 48, 40);
    prescription_ = new QTextEdit(this);
    prescription_->setObjectName(QStringLiteral("Memo1"));
    // Pasted text loses its formatting, so the body stays plain, as text() reads it.
    prescription_->setAcceptRichText(false);
    prescription_->setTabChangesFocus(false);
    // A scroll bar that is always there keeps the wrapping width the same whether or not the text
    // overflows.
    prescription_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    prescription_->setStyleSheet(QStringLiteral("QTextEdit {") + kFlatMemo + QStringLiteral("}"));
    prescription_->setGeometry(58, 234, kRight - 58, kMemoHeight);
    // The selection stays in sight while an abbreviation or a list is clicked.
    QPalette memoPal = prescription_->palette();
    memoPal.setBrush(QPalette::Inactive, QPalette::Highlight,
                     memoPal.brush(QPalette::Active, QPalette::Highlight));
    memoPal.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     memoPal.brush(QPalette::Active, QPalette::HighlightedText));
    prescription_->setPalette(memoPal);
    // The caution line takes the foot of the prescription body only while it says something.
    cautionLine_ = new QLabel(this);
    cautionLine_->setObjectName(QStringLiteral("LbCautions"));
    cautionLine_->setStyleSheet(QStringLiteral("color: #d00000;"));
    cautionLine_->setGeometry(58, 234 + kMemoHeight - kCautionLineHeight, kRight - 58, kCautionLineHeight);
    cautionLine_->hide();
    rule(this, 446);

    // Advice line.
    y = 452;
    label(this, QStringLiteral("医嘱:"), 10, y);
    advice_ = new Gb2312LimitedPlainTextEdit(200, this);
    advice_->setObjectName(QStringLiteral("Bz"));
    // Tab moves on from here, unlike in the prescription, so this box needs no CtrlTabLeaves.
    advice_->setTabChangesFocus(true);
    advice_->setStyleSheet(QStringLiteral("QPlainTextEdit {") + kFlatMemo + QStringLiteral("}"));
    advice_->setGeometry(48, y, kRight - kButtonWidth - 48, 46);
    adviceList_ = listButton(this, "BtnListYz", QStringLiteral("单击打开医嘱列表"), y);
    rule(this, 504);

    // Fee line.
    y = 514;
    label(this, QStringLiteral("划价:"), 10, y + 2);
    fee_ = edit(this, "Price", 8, {48, y, 130, 28}, kNumericChars);
    QFont feeFont = fee_->font();
    feeFont.setBold(true);
    feeFont.setPixelSize(16);
    fee_->setFont(feeFont);
    label(this, QStringLiteral("药师:"), 250, y + 2);
    doctor_ = edit(this, "Doctor", 10, {288, y + 3, kRight - 288, kRowHeight});

    const QList<QWidget *> enterFields = {patientName_, sex_,     visitDay_,  address_,
                                          symptoms_,    history_, diagnosis_, doctor_};
    for (QWidget *w : enterFields)
        enterMovesToNext(w);
    for (QWidget *w : {age_, phone_, fee_})
        numericKeysOnly(w);

    // setTabOrder() links pairs, so the chain is built from first to last, each field ending one
    // pair and starting the next. The herbal tick comes last although it stands above the
    // prescription.
    const QList<QWidget *> order = {patientName_, sex_,      age_,     visitDay_,  phone_,
                                    address_,     symptoms_, history_, diagnosis_, prescription_,
                                    advice_,      fee_,      doctor_,  herbal_};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    new CtrlTabLeaves(prescription_, advice_, diagnosis_);
    new KeyOpensList(address_, addressList_);
    new KeyOpensList(symptoms_, symptomList_);
    new KeyOpensList(history_, historyList_);
    new KeyOpensList(diagnosis_, diagnosisList_);
    new KeyOpensList(advice_, adviceList_);
}

// Gives null for a button that is not one of the five, so a caller has to allow for that. A new
// list button needs its pair added here as well as a KeyOpensList in the constructor.
QWidget *SlipPanel::fieldOf(const QToolButton *listButton) const {
    const std::pair<const QToolButton *, QWidget *> fields[] = {{addressList_, address_},
                                                                {symptomList_, symptoms_},
                                                                {historyList_, history_},
                                                                {diagnosisList_, diagnosis_},
                                                                {adviceList_, advice_}};
    for (const auto &[button, field] : fields)
        if (button == listButton)
            return field;
    return nullptr;
}

// In the panel's own coordinates, and 18 pixels shorter while a caution is shown.
QRect SlipPanel::prescriptionBody() const {
    return prescription_->geometry();
}

// SlipText is filled by position and all the values are strings, so a swapped pair would still
// compile; the order here must follow its definition. The herbal tick is not part of the result.
SlipText SlipPanel::text() const {
    return {title_->text(),
            patientName_->text(),
            sex_->currentText(),
            age_->text(),
            visitDay_->text(),
            phone_->text(),
            address_->text(),
            symptoms_->text(),
            history_->text(),
            diagnosis_->text(),
            prescription_->toPlainText(),
            advice_->toPlainText(),
            fee_->text(),
            doctor_->text()};
}

void SlipPanel::clearForNew(const QString &today) {
    for (QLineEdit *e : {patientName_, age_, diagnosis_, address_, phone_, symptoms_, history_, fee_})
        e->clear();
    visitDay_->setText(today);
    // clear() on the two multi-line boxes also drops their undo history, so undo cannot bring back
    // the previous patient's text.
    advice_->clear();
    prescription_->clear();
}

void SlipPanel::insertIntoPrescription(const QString &text) {
    // An edit block of its own, so undo takes back the abbreviation alone and
    // not the typing before it.
    QTextCursor cursor = prescription_->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    // textCursor() gave a copy; handing it back puts the editor's caret right after the inserted
    // text.
    prescription_->setTextCursor(cursor);
}

} // namespace qm
