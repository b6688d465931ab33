/*
 * Supplies tests with ready-made slips and rows, a viewer that records reports instead of showing
 * them, a temporary umask, and the text of finished PDFs. The row helpers take plain C strings,
 * turn null pointers into null values and pass the row to the store's own insert functions. The
 * PDF helpers run the pdftotext command, so tests need to ask hasPdfText first.
 */
#include "support/fixtures.h"

#include "report/report.h"
#include "store/prescriptions.h"
#include "store/reference_rows.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qm::test {

namespace {

QString orNull(const char *utf8) {
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace

// Every field is filled, and some carry spaces at the ends, line breaks or a trailing newline, so
// that trimming and wrapping have something to work on.
SlipText fullSlip() {
    SlipText s;
    s.title = QStringLiteral("仁和诊所处方笺");
    s.name = QStringLiteral(" 张三 ");
    s.sex = QStringLiteral("男");
    s.age = QStringLiteral("35");
    s.date = QStringLiteral("2024-03-15");
    s.tel = QStringLiteral("13800001111 ");
    s.address = QStringLiteral(" 东门街1号");
    s.symptoms = QStringLiteral("头痛.发热");
    s.history = QStringLiteral("无");
    s.diagnosis = QStringLiteral("感冒");
    s.prescription = QStringLiteral("阿莫西林 0.25g\n  sig: 0.5g tid\n");
    s.advice = QStringLiteral("多饮水\n忌辛辣 ");
    s.fee = QStringLiteral("12.5");
    s.doctor = QStringLiteral("李医生");
    return s;
}

void RecordingViewer::show(QWidget *, const Report &report) {
    // Grows with each report shown, while the fields below keep only the latest one.
    shown.append(report.variables());
    templateFile = report.reportTemplate().fileName;
    names = report.variableNames();
    values = report.variables();
    calibration = report.calibration();
}

qint64 addDrug(Database &db, const char *name, const char *initials, const char *strength, const char *usage,
               const char *unit) {
    // The values go by position: 0 in place of a key, and the unit before the usage, the other way
    // round from this function's parameters.
    return insertDrug(
        db, {0, orNull(name), QString(), orNull(initials), orNull(strength), orNull(unit), orNull(usage)});
}

void addFormula(Database &db, const char *name, const char *initials, const char *diagnosis,
                const char *text) {
    insertFormula(db, {0, orNull(name), orNull(initials), orNull(diagnosis), orNull(text)});
}

void addPrescription(Database &db, const char *name, const char *initials, const char *sex,
                     const char *phone) {
    PrescriptionRow row;
    row.name = orNull(name);
    row.initials = orNull(initials);
    row.sex = orNull(sex);
    row.tel = orNull(phone);
    row.fee = std::nullopt;
    insertPrescription(db, row);
}

qint64 addTerm(Database &db, const QString &name, const QString &initials, const QString &kind) {
    return insertTerm(db, {0, name, initials, kind});
}

qint64 addTerm(Database &db, const char *name, const char *initials, const QString &kind) {
    return addTerm(db, orNull(name), orNull(initials), kind);
}

// umask sets the new mask and returns the old one, which the destructor puts back. The mask
// belongs to the whole process, so it also affects files made by other threads meanwhile.
ScopedUmask::ScopedUmask(unsigned mask) : saved_(::umask(mode_t(mask))) {}

ScopedUmask::~ScopedUmask() {
    ::umask(mode_t(saved_));
}

bool hasPdfText() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

QString pdfText(const QString &pdf, bool layout) {
    QProcess p;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // The dash sends the text to standard output, where it is read without a temporary file.
    args << pdf << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    // Waits at most 30 seconds; if the command cannot start, the result is an empty text.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<PdfWord> pdfWords(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The fifth group is the word, the first four its left, top, right and bottom edges.
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace qm::test
