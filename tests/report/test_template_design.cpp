// The template designer's rules: what it writes the engine reads, a template
// that is not changed comes back byte for byte, and a change touches only
// the lines it must.
#include "report/template_design.h"

#include <QFile>
#include <QtTest>

using namespace qm;

namespace {

// An unset QM_SOURCE_DIR gives an empty string and so the path "/Report/xycf.rmf", so whoever
// starts the test must set it to the source tree.
QString shippedPath() {
    return qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/Report/xycf.rmf");
}

QString fileText(const QString &path) {
    // Opened without QIODevice::Text, so line ends are not translated and the comparisons see
    // those the file really has.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll());
}

// Ends the whole run on a bad template: QVERIFY returns without a value, so it cannot be used in a
// function that must return one.
TemplateDesign design(const QString &text) {
    TemplateError error;
    auto d = TemplateDesign::fromText(text, QStringLiteral("t.rmf"), QDir::tempPath(), &error);
    if (!d)
        qFatal("not a template: %s", qPrintable(error.message()));
    return *d;
}

// The lines of b that are not in a (counting repeated lines), sorted.
QStringList changedLines(const QString &a, const QString &b) {
    QStringList before = a.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString &line : b.split(QLatin1Char('\n'))) {
        // Each match uses up one line of a, so "x\ny" against "x\nx" gives one "x". Lines that
        // only changed places are not reported.
        if (!before.removeOne(line))
            out << line;
    }
    out.sort();
    return out;
}

// A wrong index throws from at(), and an element that is not a text throws from std::get. The
// reference points into t, so t must outlive its use.
const TextElement &textOf(const ReportTemplate &t, int element) {
    return std::get<TextElement>(t.elements.at(size_t(element)).item);
}

} // namespace

// Qt Test runs the slots in the order declared here; a slot named with _data supplies the rows for
// the one without it.
class TemplateDesignTest : public QObject {
    Q_OBJECT

  private slots:
    void shippedTemplateComesBackExactly();
    void changesAreWhatTheEngineReads();
    void refusedChangeKeepsTheFile();
    void paperPresets_data();
    void paperPresets();
    void documentKeepsLineEndsAndAddsInPlace();
};

void TemplateDesignTest::shippedTemplateComesBackExactly() {
    const QString original = fileText(shippedPath());
    TemplateError error;
    auto d = TemplateDesign::load(shippedPath(), &error);
    QVERIFY2(d, qPrintable(error.message()));
    QCOMPARE(d->text(), original);
    // Every field set to what it already is, as dragging a box back and forth does.
    const std::vector<DesignField> fields = d->fields();
    // Pins the number of fields in the shipped template, and keeps the loop below from passing
    // because it had nothing to do.
    QCOMPARE(fields.size(), size_t(13));
    // The loop walks a copy taken before the first setter, so the setters cannot change what it is
    // walking.
    for (const DesignField &f : fields) {
        QVERIFY(d->setBox(f.element, f.box, &error));
        QVERIFY(d->setText(f.element, f.text, &error));
        QVERIFY(d->setFont(f.element, f.family, f.pointSize, f.bold, &error));
        QVERIFY(d->setAlignment(f.element, f.alignment, &error));
    }
    QVERIFY(d->setPaper(d->paperMm(), &error));
    QCOMPARE(d->text(), original);
}

void TemplateDesignTest::changesAreWhatTheEngineReads() {
    const QString original = fileText(shippedPath());
    TemplateDesign d = design(original);
    const auto fields = d.fields();
    // Found by its text, so the test does not depend on where the field stands in the shipped
    // template. The place in this list and the element number are kept apart: e goes to the
    // setters, the iterator's distance finds the field again.
    const auto name = std::find_if(fields.begin(), fields.end(), [](const DesignField &f) {
        return f.text == QStringLiteral("姓名：{name}");
    });
    QVERIFY(name != fields.end());
    const int e = name->element;
    TemplateError error;
    QVERIFY(d.setBox(e, QRectF(5, 22.5, 40.25, 6), &error));
    QVERIFY(d.setText(e, QStringLiteral("患者：{name}\\备注\n第二行"), &error));
    QVERIFY(d.setFont(e, QStringLiteral("Noto Sans CJK SC"), 12, true, &error));
    QVERIFY(d.setAlignment(e, Qt::AlignHCenter, &error));
    QVERIFY(d.setPaper(QSizeF(210, 148.5), &error));

    // Parsed again from the written text, not taken from the design's own state, so a mistake in
    // the writing shows here.
    auto read = parseTemplate(d.text(), QStringLiteral("t.rmf"), QDir::tempPath(), &error);
    QVERIFY2(read, qPrintable(error.message()));
    const TextElement &t = textOf(*read, e);
    QCOMPARE(t.box, QRectF(5, 22.5, 40.25, 6));
    QCOMPARE(t.style.families.value(0), QStringLiteral("Noto Sans CJK SC"));
    QCOMPARE(t.style.pointSize, 12.0);
    QCOMPARE(t.style.weight, 700);
    // The alignment can hold a vertical flag as well; the mask leaves only the horizontal part to
    // compare.
    QCOMPARE(t.style.alignment & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The placeholder {name} is the middle part, with the plain text before and after it as parts
    // 0 and 2.
    QCOMPARE(t.parts.size(), size_t(3));
    QCOMPARE(t.parts[0].text, QStringLiteral("患者："));
    QCOMPARE(t.parts[2].text, QStringLiteral("\\备注\n第二行"));
    QCOMPARE(read->pageLayout().fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 148.5));
    // The designer shows what it wrote.
    const DesignField shown = d.fields()[size_t(std::distance(fields.begin(), name))];
    QCOMPARE(shown.text, QStringLiteral("患者：{name}\\备注\n第二行"));

    // Only those lines changed; comments and every other element stay.
    QStringList expected{QStringLiteral("paper = 210 x 148.5"),
                         QStringLiteral("at = 5 22.5 40.25 6"),
                         QStringLiteral("text = 患者：{name}\\\\备注\\n第二行"),
                         QStringLiteral("font = Noto Sans CJK SC"),
                         QStringLiteral("font-size = 12"),
                         QStringLiteral("weight = bold"),
                         QStringLiteral("align = center")};
    expected.sort();
    // Seven new lines: paper, at and text replace old ones, while font, font-size, weight and
    // align are added. That is why the opposite comparison below finds only three.
    QCOMPARE(changedLines(original, d.text()), expected);
    QCOMPARE(changedLines(d.text(), original).size(), 3); // the old paper, at and text

    // Bold off again takes its line away.
    QVERIFY(d.setFont(e, QStringLiteral("Noto Sans CJK SC"), 12, false, &error));
    QCOMPARE(textOf(d.reportTemplate(), e).style.weight, 400);
    // Compared with the original's count and not with zero, since other elements may have bold
    // lines of their own.
    QCOMPARE(d.text().count(QStringLiteral("weight = bold")),
             original.count(QStringLiteral("weight = bold")));
}

void TemplateDesignTest::refusedChangeKeepsTheFile() {
    TemplateDesign d = design(QStringLiteral("[text]\nat = 0 0 40 6\ntext = {name}\n"));
    const QString before = d.text();
    TemplateError error;
    // 40 points are about 14.1 mm (40 / 72 × 25.4), too tall for the 6 mm box. The reason is
    // checked too, so that a refusal for something else does not pass.
    QVERIFY(!d.setFont(0, QString(), 40, false, &error));
    QVERIFY2(error.reason.contains(QStringLiteral("放不下")), qPrintable(error.reason));
    QVERIFY(!d.setBox(0, QRectF(0, 0, 40, 1), &error));
    QCOMPARE(d.text(), before);
    // The text alone is not enough: the fields must also still show the old box after the refusal.
    QCOMPARE(d.fields()[0].box, QRectF(0, 0, 40, 6));
}

void TemplateDesignTest::paperPresets_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("written");
    // Only A5 is written by name; the other sizes are written in millimetres, with a decimal only
    // where there is one.
    QTest::newRow("A5") << QSizeF(148, 210) << QStringLiteral("paper = A5");
    QTest::newRow("half A4") << QSizeF(210, 148.5) << QStringLiteral("paper = 210 x 148.5");
    QTest::newRow("处方笺") << QSizeF(130, 190) << QStringLiteral("paper = 130 x 190");
    QTest::newRow("custom") << QSizeF(100.5, 160) << QStringLiteral("paper = 100.5 x 160");
}

void TemplateDesignTest::paperPresets() {
    QFETCH(QSizeF, size);
    QFETCH(QString, written);
    // A landscape page turns portrait: a preset's size is given as it stands.
    TemplateDesign d = design(QStringLiteral("# head\n\n[page]\npaper = A4\norientation = landscape\n\n"
                                             "[text]\nat = 0 0 40 6\ntext = x\n"));
    TemplateError error;
    QVERIFY(d.setPaper(size, &error));
    // Both lines are replaced where they stand. Had landscape stayed, an A5 of 148 x 210 would be
    // turned on its side.
    QVERIFY2(d.text().contains(QStringLiteral("[page]\n") + written +
                               QStringLiteral("\norientation = portrait\n")),
             qPrintable(d.text()));
    QCOMPARE(d.paperMm(), size);
}

void TemplateDesignTest::documentKeepsLineEndsAndAddsInPlace() {
    // Windows line ends stay; a new setting goes after the section's last one,
    // not after the comment that heads the next section; no [page] is made at the top.
    TemplateDesign d = design(QStringLiteral("# slip\r\n[text]\r\nat = 0 0 40 6\r\ntext = a\r\n\r\n"
                                             "# the next\r\n[text]\r\nat = 0 10 40 6\r\ntext = b\r\n"));
    TemplateError error;
    QVERIFY(d.setAlignment(0, Qt::AlignRight, &error));
    QVERIFY(d.setPaper(QSizeF(148, 210), &error));
    // The whole text is compared, so the second [text] must stay as it was, and each added line,
    // the blank one after [page] included, must end in \r\n.
    QCOMPARE(d.text(),
             QStringLiteral("# slip\r\n[page]\r\npaper = A5\r\n\r\n[text]\r\nat = 0 0 40 6\r\ntext = a\r\n"
                            "align = right\r\n\r\n# the next\r\n[text]\r\nat = 0 10 40 6\r\ntext = b\r\n"));
}

// QTEST_MAIN makes the GUI application object that Qt's fonts need.
QTEST_MAIN(TemplateDesignTest)
#include "test_template_design.moc"
