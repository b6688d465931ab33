// What every window shares: the figure boxes' keys, the message boxes'
// caption and default button, the Chinese locale, date boxes and trimming.
#include "platform/blank_trim.h"
#include "platform/prompter.h"
#include "platform/ui/chinese_locale.h"
#include "platform/ui/key_filters.h"
#include "platform/ui/qt_services.h"

#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QtTest>

using namespace qm;

// Exercises the shared window helpers with real Qt widgets and simulated keys and clicks.
// initTestCase first makes the C locale the default and then calls speakChinese, which the later
// checks of the locale and of the button texts rely on. Data rows pair an input with the expected
// result; the slot of the same name without _data builds fresh widgets for each row. Tests that
// send keys through a window show it first, while the key filter is also called directly.
class EverydayUiTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // As on a desktop whose language is not Chinese.
        QLocale::setDefault(QLocale::c());
        // Must come after the default was set to C: otherwise a Chinese desktop would pass the
        // locale test without any help from speakChinese.
        QVERIFY(speakChinese());
    }

    void figureBoxRefusesOnlyWhatItDoesNotTake_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << "7" << false;
        QTest::newRow("point") << int(Qt::Key_Period) << 0 << "." << false;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << true;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << true;
        // A digit to Unicode, but not among the characters the box takes. A filter that asked
        // QChar::isDigit would let it in.
        QTest::newRow("full-width digit") << int(Qt::Key_unknown) << 0 << "７" << true;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << false;
        QTest::newRow("shift tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << false;
        QTest::newRow("esc") << int(Qt::Key_Escape) << 0 << "\x1b" << false;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b" << false;
        // With Ctrl held the text is a control character, here 0x01, which is not in the accepted
        // set either. It must still pass, or select all, paste and undo would stop working.
        QTest::newRow("ctrl a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << false;
        QTest::newRow("ctrl v") << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16" << false;
        QTest::newRow("ctrl z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << "\x1a" << false;
        // Alt+X brings the ordinary text x, which would be refused without the modifier, so the
        // text alone cannot decide.
        QTest::newRow("alt x") << int(Qt::Key_X) << int(Qt::AltModifier) << "x" << false;
        // Keys without text type nothing, so there is nothing to refuse.
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << "" << false;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "" << false;
    }
    void figureBoxRefusesOnlyWhatItDoesNotTake() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        QLineEdit box;
        // The filter is called directly, without being installed, so neither focus nor an event
        // loop is needed. A return value of true means that the key is swallowed and never reaches
        // the box.
        NumericKeyFilter filter(nullptr, kNumericChars);
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(filter.eventFilter(&box, &press), refused);
    }

    void pasteKeepsTheAcceptedCharacters() {
        QWidget window;
        auto *box = new QLineEdit(&window);
        // Created after box, so it follows it in the tab order; the Return key at the end relies
        // on that.
        auto *next = new QLineEdit(&window);
        numericKeysOnly(box, kTelChars);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus is given only in an active window; without this wait the focusWidget
        // check below could fail by timing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("12"));
        QGuiApplication::clipboard()->setText(QStringLiteral("电话:0571 8888-6（分机）"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        // The pasted text keeps 0571, 8888 and -6, while the words, the colon, the blank and the
        // full-width brackets are dropped. That is added after the 12 already typed: 12 +
        // 05718888-6.
        QCOMPARE(box->text(), QStringLiteral("1205718888-6"));
        QCOMPARE(box->cursorPosition(), box->text().size());
        // Return moves on to the next field, as Tab would.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    void messageBoxCaptionAndDefault() {
        QCoreApplication::setApplicationName(QStringLiteral("Quenmori"));
        QMessageBox box;
        // The caption is an empty string here, so the application name set above has to stand in
        // for it.
        prepareMessageBox(box, {QString(), Icon::None, QStringLiteral("验方添加成功!"), Ok});
        QCOMPARE(box.windowTitle(), QStringLiteral("Quenmori"));
        // Wide enough for the caption beside the title bar's buttons.
        const int caption = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                .horizontalAdvance(QStringLiteral("Quenmori"));
        // The caption is measured in the title bar's font, not the box's own. The 150 pixels on
        // top are the room left for the buttons.
        QVERIFY(box.layout()->minimumSize().width() >= caption + 150);

        QMessageBox question;
        Message m{QStringLiteral("询问"), Icon::Question, QStringLiteral("确实要清空所有处方记录吗？"), Yes | No, No};
        prepareMessageBox(question, m);
        QCOMPARE(question.windowTitle(), QStringLiteral("询问"));
        // No is the default, so a hasty Enter does not clear the records.
        QCOMPARE(question.defaultButton(), question.button(QMessageBox::No));
        // Qt's own buttons speak Chinese too.
        QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    }

    // A dialog run modally has a title and a close box, no minimise or
    // maximise buttons; a window that chose its own frame keeps it.
    void dialogsHaveADialogFrame_data() {
        QTest::addColumn<Qt::WindowFlags>("made");
        QTest::addColumn<Qt::WindowFlags>("shown");
        // CustomizeWindowHint turns off Qt's default decorations, so just the hints named here
        // appear.
        const Qt::WindowFlags dialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        const Qt::WindowFlags titleOnly = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        const Qt::WindowFlags lock = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        QTest::newRow("plain dialog") << Qt::WindowFlags(Qt::Dialog) << dialogFrame;
        // Already carries CustomizeWindowHint, so the runner must not add the close box that the
        // plain dialog gets.
        QTest::newRow("a title alone, as the login's") << titleOnly << titleOnly;
        QTest::newRow("frameless, as the screen lock's") << lock << lock;
    }

    void dialogsHaveADialogFrame() {
        QFETCH(Qt::WindowFlags, made);
        QFETCH(Qt::WindowFlags, shown);
        ModalDialogRunner runner;
        QDialog dialog(nullptr, made);
        // Fires once exec runs its event loop and closes the dialog from inside; without it exec
        // would never return.
        QTimer::singleShot(0, &dialog, &QDialog::reject);
        runner.exec(dialog);
        // Read after exec has returned: the frame the runner chose stays on the dialog.
        QCOMPARE(dialog.windowFlags(), shown);
    }

    void chineseLocaleWhateverTheEnvironment() {
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().territory(), QLocale::China);
    }

    void dateBoxShowsIsoDatesAndTakesTypedYears() {
        QDateEdit box;
        showIsoDates(&box);
        box.setDate(QDate(2026, 12, 14));
        QCOMPARE(box.text(), QStringLiteral("2026-12-14"));
        box.show();
        box.setFocus();
        // The caret after the year: Backspace four times, then a new year.
        box.setCurrentSection(QDateTimeEdit::YearSection);
        // Home and four steps right put the caret at 2026|-12-14. The four Backspaces then empty
        // the year alone, so month and day must survive while the year is incomplete.
        QTest::keyClick(&box, Qt::Key_Home);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&box, Qt::Key_Right);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, QStringLiteral("2024"));
        QCOMPARE(box.date(), QDate(2024, 12, 14));
        QCOMPARE(box.text(), QStringLiteral("2024-12-14"));
    }

    // At the width its layout gives it, the box shows the whole date beside
    // its calendar button: Qt's Windows styles size that button's box by the
    // text alone, without the margins of the edit inside, and cut the last
    // digit.
    void dateBoxShowsTheWholeDate_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << "Fusion";
        QTest::newRow("Windows") << "Windows";
    }
    void dateBoxShowsTheWholeDate() {
        QFETCH(QString, style);
        // setStyle takes no ownership. Declared before the window, the style is destroyed after
        // it, so the widgets never outlive the style they draw with.
        std::unique_ptr<QStyle> drawn(QStyleFactory::create(style));
        QVERIFY(drawn);
        QWidget window;
        window.setStyle(drawn.get());
        auto *layout = new QHBoxLayout(&window);
        auto *box = new QDateEdit(&window);
        // A style set on the window does not pass to its children, so the box needs its own call.
        box->setStyle(drawn.get());
        box->setCalendarPopup(true);
        showIsoDates(box);
        box->setDate(QDate(2028, 10, 30));
        layout->addWidget(box);
        layout->addWidget(new QLineEdit(&window), 1); // takes what room is spare
        // Squeezes the window to the smallest size its layout allows, the case in which the last
        // digit could be cut.
        window.resize(window.minimumSizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLineEdit *line = box->findChild<QLineEdit *>();
        // The edit keeps 2 pixels either side of its text and one for the caret.
        const int needed = line->fontMetrics().horizontalAdvance(line->text()) + 2 * 2 + 1;
        // With a text 70 pixels wide, the edit needs 70 + 4 + 1 = 75.
        QVERIFY2(line->width() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(line->width()).arg(needed)));
    }

    // However the year was reached, a whole date typed over it is the date.
    void dateBoxTakesATypedFullDateWhole_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("taken");
        // The enum is local to this function, and the test compares bare numbers: 0 selects all, 1
        // clicks, anything else goes to the start. A change of order here has to be made there
        // too.
        enum Before { SelectAll, MonthClicked, CaretAtStart };
        QTest::newRow("after Ctrl+A") << int(SelectAll) << "2016-03-01" << QDate(2016, 3, 1);
        QTest::newRow("after a click in the month") << int(MonthClicked) << "2016-03-01" << QDate(2016, 3, 1);
        QTest::newRow("caret at the start") << int(CaretAtStart) << "2016-03-01" << QDate(2016, 3, 1);
        QTest::newRow("single-digit month and day") << int(SelectAll) << "2016-3-1" << QDate(2016, 3, 1);
        QTest::newRow("slashes") << int(SelectAll) << "2016/03/01" << QDate(2016, 3, 1);
        // Without separators the figures must be split by place: 2016, 03, 01.
        QTest::newRow("figures only") << int(SelectAll) << "20160301" << QDate(2016, 3, 1);
    }

    void dateBoxTakesATypedFullDateWhole() {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(QDate, taken);
        QDateEdit box;
        showIsoDates(&box);
        box.setDate(QDate(2026, 12, 14));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        if (before == 0) {
            QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        } else if (before == 1) {
            QLineEdit *line = box.findChild<QLineEdit *>();
            const QFontMetrics metrics(line->font());
            // The width of 2026-1 leads into the month 12, so the click makes the month the
            // current section. The whole date typed next must still start with the year.
            const int x = metrics.horizontalAdvance(QStringLiteral("2026-1"));
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x + 2, line->height() / 2));
        } else {
            QTest::keyClick(&box, Qt::Key_Home);
        }
        QTest::keyClicks(&box, typed);
        QCOMPARE(box.date(), taken);
        // The box rewrites what was typed: 2016-3-1 and 20160301 both end as 2016-03-01.
        QCOMPARE(box.text(), taken.toString(Qt::ISODate));
    }

    void trimmingKeepsFullWidthSpaces_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("spaces") << "  张三  " << "张三";
        QTest::newRow("tabs and line breaks") << "\t头痛\r\n" << "头痛";
        QTest::newRow("inner blanks stay") << " 0.25 x 24 " << "0.25 x 24";
        // QString::trimmed would take these off too, as U+3000 counts as a space in Qt. trimBlanks
        // must not be replaced by it.
        QTest::newRow("full-width spaces stay") << "\u3000张三\u3000" << "\u3000张三\u3000";
        // Trimming stops at the first full-width space: the plain blank before it goes, the
        // full-width one stays.
        QTest::newRow("full-width inside blanks") << " \u3000张三 " << "\u3000张三";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }
    void trimmingKeepsFullWidthSpaces() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(trimBlanks(typed), stored);
    }
};

QTEST_MAIN(EverydayUiTest)
#include "test_everyday_ui.moc"
