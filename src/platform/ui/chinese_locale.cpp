#include "platform/ui/chinese_locale.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

} // namespace

void showIsoDates(QDateEdit *box) {
    box->setLocale(QLocale());
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    box->installEventFilter(new LastDigitSelects(box));
}

} // namespace qm
