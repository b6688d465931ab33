#pragma once

#include "report/print_calibration.h"

#include <QList>
#include <QRectF>

#include "desk/slip_text.h"
#include "report/report_viewer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {
class Database;
}

namespace qm::test {

// A slip that passes every check of Save and Print; its texts carry the
// blanks and line breaks that saving trims and converts.
SlipText fullSlip();

// Takes the prepared report instead of opening the preview.
class RecordingViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &report) override;
    QList<QHash<QString, QString>> shown; // the variables of each report shown
    QString templateFile;                 // of the last one
    QStringList names;                    // its variable names, in order
    QHash<QString, QString> values;       // its variables
    PrintCalibration calibration;         // its printer's correction
};

// Rows for the lists; a null pointer stores a null column. Each gives the
// key of the row it added.
qint64 addDrug(Database &db, const char *name, const char *initials, const char *strength,
               const char *usage = "", const char *unit = "盒");
void addFormula(Database &db, const char *name, const char *initials, const char *diagnosis,
                const char *text);
void addPrescription(Database &db, const char *name, const char *initials, const char *sex,
                     const char *phone);
qint64 addTerm(Database &db, const QString &name, const QString &initials, const QString &kind);
qint64 addTerm(Database &db, const char *name, const char *initials, const QString &kind);

// The permission bits of a file (0600 and so on), or -1 when it is missing.
// On Windows, read from its DACL: 0600 when only the account (with SYSTEM
// and the administrators) may open it, 0644 or 0666 when others may read or
// write too (system_fixtures_windows.cpp).
int fileMode(const QString &path);

// Sets the process's umask while it lives (022 lets everyone read new files).
class ScopedUmask {
  public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

  private:
    unsigned saved_;
};

// The text of a PDF as pdftotext reads it; empty when pdftotext is missing
// (call requirePdfText() first to skip the test then).
bool hasPdfText();
QString pdfText(const QString &pdf, bool layout = false);

// Each word pdftotext finds on the pages, with its box in points from the
// page's top-left corner (pdftotext -bbox), page after page.
struct PdfWord {
    QString text;
    QRectF box;
};
QList<PdfWord> pdfWords(const QString &pdf);

} // namespace qm::test

// Skips the calling test when pdftotext (poppler-utils) is not installed.
#define QM_REQUIRE_PDFTOTEXT()                                                                               \
    do {                                                                                                     \
        if (!qm::test::hasPdfText())                                                                         \
            QSKIP("pdftotext (poppler-utils) is not installed");                                             \
    } while (false)
