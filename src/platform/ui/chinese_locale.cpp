#include "platform/ui/chinese_locale.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>

namespace qm {

bool speakChinese() {
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // The default locale, not LANG, names the months, days and buttons of
    // every widget made from here on.
    QLocale::setDefault(chinese);
    auto *qtTexts = new QTranslator(QCoreApplication::instance());
    if (!qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    QCoreApplication::installTranslator(qtTexts);
    return true;
}

namespace {

// A date box will not let Backspace take a section's last digit, so a year
// rubbed out digit by digit kept its first one and the new year typed after
// it came out wrong. That Backspace selects the section instead, and the next
// digit typed replaces it.
class LastDigitSelects : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        auto *box = qobject_cast<QDateEdit *>(watched);
        if (!box || key->key() != Qt::Key_Backspace || key->modifiers() != Qt::NoModifier)
            return false;
        const QDateTimeEdit::Section section = box->currentSection();
        if (section == QDateTimeEdit::NoSection || box->sectionText(section).size() != 1)
            return false;
        box->setSelectedSection(section);
        return true;
    }
};

// A date box takes typed digits section by section, so a date typed over a
// selection or from a click in the month lost its year (2016-03-01 typed over
// 2026-12-14 came out 2026-03-01). The characters typed in a row are kept
// here too; once they read as a whole date, that date is taken whole.
class WholeDateTyping : public QObject {
  public:
    explicit WholeDateTyping(QDateEdit *box) : QObject(box), box_(box) {
        box->installEventFilter(this);
        // A click lands on the box's line, and starts a new run of typing.
        if (auto *line = box->findChild<QLineEdit *>())
            line->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
            typed_.clear();
            return false;
        case QEvent::KeyPress:
            return watched == box_ && keyPressed(box_, static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

  private:
    bool keyPressed(QDateEdit *box, const QKeyEvent *key) {
        const QString text = key->text();
        const bool dateCharacter = text.size() == 1 && QStringLiteral("0123456789-/.").contains(text.at(0)) &&
                                   !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (!dateCharacter) {
            if (!text.isEmpty() || !isModifierOnly(key->key()))
                typed_.clear();
            return false;
        }
        typed_ += text;
        const QDate date = wholeDate(typed_);
        if (!date.isValid())
            return false;
        box->setDate(date);
        return true;
    }

    static bool isModifierOnly(int key) {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
    }

    static QDate wholeDate(const QString &typed) {
        static const QRegularExpression separated(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
        static const QRegularExpression figures(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
        QRegularExpressionMatch m = separated.match(typed);
        if (m.hasMatch())
            return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        m = figures.match(typed);
        if (m.hasMatch())
            return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return {};
    }

    QDateEdit *box_;
    QString typed_;
};

// Qt's styles give a date box with a calendar button the width of its text
// alone, without the margins of the edit inside it, so its last digit is cut
// off (by a few pixels in the Windows styles). Each time the edit gets its
// width, the box asks for what the edit lacks.
class WholeDateWidth : public QObject {
  public:
    explicit WholeDateWidth(QDateEdit *box) : QObject(box), box_(box) {
        if (auto *line = box->findChild<QLineEdit *>())
            line->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Resize)
            return false;
        auto *line = static_cast<QLineEdit *>(watched);
        // The widest date the display format can show in the edit's font, 2
        // pixels either side of it and one for the caret, as the edit keeps.
        const QFontMetrics metrics(line->font());
        int widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit) {
            QString date = box_->displayFormat();
            for (QChar &c : date)
                if (c.isLetter())
                    c = QLatin1Char(digit);
            widest = std::max(widest, metrics.horizontalAdvance(date));
        }
        const int lacking = widest + 2 * 2 + 1 - line->width();
        if (lacking > 0)
            box_->setMinimumWidth(box_->width() + lacking);
        return false;
    }

  private:
    QDateEdit *box_;
};

} // namespace

void showIsoDates(QDateEdit *box) {
    box->setLocale(QLocale());
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->installEventFilter(new LastDigitSelects(box));
    new WholeDateTyping(box);
    new WholeDateWidth(box);
}

} // namespace qm
