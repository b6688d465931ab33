/*
 * Mouse-driven helpers for filling in the slip while the caret stays where it is: a strip of
 * captioned buttons and a numeric keypad. The strip passes the clicked caption to the insert
 * function given at construction and knows nothing of where the text lands. The keypad goes
 * through typeIntoFocus instead, which builds key events and sends them straight to whichever
 * widget has the focus. Both depend on their buttons refusing the focus, since a keypad button
 * that took it would become the target of its own key.
 */
#include "desk/ui/editing_aids.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace qm {

namespace {

struct Abbreviation {
    const char16_t *caption;
    const char16_t *hint;
};

const Abbreviation kFirstRow[] = {
    {u"mg", u"毫克"},      {u"ml", u"毫升"},       {u"bid", u"每日2次"}, {u"qd", u"每日1次"},
    {u"hs", u"睡时"},      {u"qh", u"每小时一次"}, {u"tid", u"每日3次"}, {u"qid", u"每日4次"},
    {u"qod", u"隔日一次"}, {u"x", u"乘号"},        {u"#", nullptr},
};

const Abbreviation kSecondRow[] = {
    {u"qm", u"每晨"},     {u"qn", u"每晚"},     {u"prn", u"必要时(重复数次)"}, {u"st", u"立即"},
    {u"id", u"皮内注射"}, {u"ih", u"皮下注射"}, {u"ivg", u"静脉滴注"},         {u"用法:", u"肌内注射"},
    {u"剂", nullptr},     {u"克", nullptr},
};

QPushButton *keyButton(QWidget *parent, const QString &caption, const char *name) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(caption.size() > 1 ? 44 : 30, 26);
    return b;
}

} // namespace

AbbreviationStrip::AbbreviationStrip(std::function<void(const QString &)> insert, QWidget *parent)
    : QWidget(parent), insert_(std::move(insert)) {
    setObjectName(QStringLiteral("AbbreviationStrip"));
    // Each row runs on by itself and every entry is just as wide as its
    // caption: so both rows fit beside the keypad at the window's smallest
    // size, every caption whole.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto addRow = [&](const auto &entries) {
        auto *line = new QHBoxLayout;
        line->setSpacing(1);
        for (const Abbreviation &a : entries) {
            auto *b = new QToolButton(this);
            b->setText(QString::fromUtf16(a.caption));
            // entry() finds a button again by this name, so the prefix must be the same in both
            // places and a caption should appear only once in the two rows.
            b->setObjectName(QStringLiteral("Lab_") + b->text());
            if (a.hint)
                b->setToolTip(QString::fromUtf16(a.hint));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            // The width is measured from the text, so the text has to be set first; the extra 10
            // pixels leave room around it.
            b->setFixedSize(b->fontMetrics().horizontalAdvance(b->text()) + 10, 26);
            connect(b, &QToolButton::clicked, this, &AbbreviationStrip::insertClickedAbbreviation);
            line->addWidget(b);
        }
        line->addStretch();
        rows->addLayout(line);
    };
    addRow(kFirstRow);
    addRow(kSecondRow);
}

QToolButton *AbbreviationStrip::entry(const QString &caption) const {
    return findChild<QToolButton *>(QStringLiteral("Lab_") + caption, Qt::FindDirectChildrenOnly);
}

void AbbreviationStrip::insertClickedAbbreviation() {
    // sender() is set only while a signal is being delivered, so a direct call finds no button and
    // inserts nothing.
    if (auto *b = qobject_cast<QToolButton *>(sender()))
        insert_(b->text());
}

// With no focused widget nothing is sent. sendEvent returns only after the event has been handled,
// which is why the events can live on the stack.
void typeIntoFocus(Qt::Key key, const QString &text) {
    if (QWidget *target = QApplication::focusWidget()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    }
    // The release goes wherever the press left the focus, as with a real key.
    if (QWidget *target = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &release);
    }
}

Keypad::Keypad(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Keypad"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    static const char *const names[] = {"Btn0", "Btn1", "Btn2", "Btn3", "Btn4",
                                        "Btn5", "Btn6", "Btn7", "Btn8", "Btn9"};
    for (int n = 0; n < 10; ++n) {
        const QString caption = QString::number(n);
        digits_[n] = keyButton(this, caption, names[n]);
        // Qt numbers Key_0 to Key_9 consecutively, so n = 7 gives Key_7; key and caption are
        // captured by value because the lambda outlives this loop.
        const auto key = Qt::Key(Qt::Key_0 + n);
        connect(digits_[n], &QPushButton::clicked, this, [key, caption] { typeIntoFocus(key, caption); });
    }
    backspaceButton_ = keyButton(this, QStringLiteral("退格"), "BtnDel");
    backspaceButton_->setToolTip(QStringLiteral("单击删除光标前面字符"));
    connect(backspaceButton_, &QPushButton::clicked, this,
            [] { typeIntoFocus(Qt::Key_Backspace, QStringLiteral("\b")); });
    enterButton_ = keyButton(this, QStringLiteral("回车"), "BtnEnter");
    enterButton_->setToolTip(QStringLiteral("单击向下移动一行"));
    connect(enterButton_, &QPushButton::clicked, this,
            [] { typeIntoFocus(Qt::Key_Return, QStringLiteral("\r")); });

    // 1 2 3 4 5 退格 over 6 7 8 9 0 回车.
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    // Five keys to a row: i = 4 puts digit 5 at row 0, column 4, and i = 9 puts digit 0 at row 1,
    // column 4, leaving column 5 for the two wide keys.
    for (int i = 0; i < 10; ++i)
        grid->addWidget(digits_[order[i]], i / 5, i % 5);
    grid->addWidget(backspaceButton_, 0, 5);
    grid->addWidget(enterButton_, 1, 5);
}

} // namespace qm
