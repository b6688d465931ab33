/*
 * Tests the lookup of a control by name and type in a small window built for each data row. The
 * row gives the name to look for and the exact message expected, where an empty message means the
 * control is found.
 */
#include "support/controls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace qm::test;

namespace {

// Returns the plain QWidget, so a caller that needs the real type casts it back.
QWidget *named(QWidget *w, const char *name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

class TestControls : public QObject {
    Q_OBJECT
  private slots:
    void findsTheOneControlOfThatNameAndType_data();
    void findsTheOneControlOfThatNameAndType();
};

void TestControls::findsTheOneControlOfThatNameAndType_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("found, nested") << "Edt2" << QString();
    QTest::newRow("missing") << "Edt9"
                             << "no control named Edt9 under TFrm_x (QWidget)";
    QTest::newRow("another type") << "Cb1"
                                  << "control Cb1 under TFrm_x (QWidget) is a QCheckBox, not a QLineEdit";
    QTest::newRow("named twice") << "Twice"
                                 << "2 controls named Twice under TFrm_x (QWidget)";
}

void TestControls::findsTheOneControlOfThatNameAndType() {
    QFETCH(QString, name);
    QFETCH(QString, problem);
    QWidget window;
    window.setObjectName(QStringLiteral("TFrm_x"));
    // Edt2 lies inside the panel, so a search of direct children alone would miss it. The two
    // named Twice lie at different depths, and both must be counted.
    auto *panel = named(new QWidget(&window), "Pn1");
    auto *edit = static_cast<QLineEdit *>(named(new QLineEdit(panel), "Edt2"));
    named(new QCheckBox(&window), "Cb1");
    named(new QLineEdit(&window), "Twice");
    named(new QLineEdit(panel), "Twice");

    QObject *found = nullptr;
    QCOMPARE(controlProblem(window, name, QLineEdit::staticMetaObject, &found), problem);
    QCOMPARE(found, problem.isEmpty() ? edit : nullptr);
    // Asked for only when the lookup should succeed; the failing rows check the message alone.
    if (problem.isEmpty())
        QCOMPARE(control<QLineEdit>(window, "Edt2"), edit);
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
