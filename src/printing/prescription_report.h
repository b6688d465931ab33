#pragma once

#include "printing/print_archive.h"
#include "report/print_calibration.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qm {

class Clock;
class ProgramFolder;
class Prompter;
class Report;
class ReportViewer;

// The texts handed to the template as the eleven prescription variables,
// untrimmed; the fee still as typed, converted when the variables are set.
struct PrescriptionValues {
    QString title;        // bt
    QString name;         // name
    QString sex;          // sex
    QString age;          // old
    QString date;         // cfdate
    QString diagnosis;    // bzlx
    QString advice;       // bz
    QString address;      // address
    QString doctor;       // doctor
    QString fee;          // hjje, once converted
    QString prescription; // cf, with its line breaks
};

// The template setting when it holds anything, else the default template.
QString prescriptionTemplatePath(const QString &setting, const QString &defaultPath);

// Shown for any missing template, custom or default, as clinics know it.
QString missingTemplateText();

// "划价内容…不是有效的金额…"
QString badFeeText(const QString &fee);

// Sets the eleven variables in their fixed order. The fee is converted and
// shown as "￥12.50"; when it is not a number nothing more is set and the
// function gives false.
bool setPrescriptionVariables(Report &report, const PrescriptionValues &values);

enum class PrintOutcome {
    SlipClosed,      // the slip is not shown
    Refused,         // no permission
    Incomplete,      // a required field is empty
    MissingTemplate, // no file at the template path
    BadTemplate,     // the template could not be read
    BadFee,          // the fee is not a number
    Shown,           // the preview was shown and has been closed
    BackToEdit,      // the doctor went back to the slip from the caution question
};

// What this computer adds to a slip's print: its calibration, and the copy
// kept in the print archive once the slip has gone to the printer.
struct SlipPrinting {
    PrintCalibration calibration;
    std::optional<PrintArchive> archive; // none: no copy is kept
    Clock *clock = nullptr;              // the time in the copy's name
    QString number;                      // the record's 序号; empty for an unsaved slip
    // Where a failure to keep the copy is said (the status bar); the print
    // itself has happened by then.
    std::function<void(const QString &)> say;
};

// The print settings of this computer as they are now.
SlipPrinting slipPrintingFor(const ProgramFolder &folder, Clock &clock, QString number,
                             std::function<void(const QString &)> say);

// From the template path on, what the desk and the records browser do alike:
// the missing-template message, loading, the variables, and the preview. The
// report lives only for this call. Messages are owned by parent.
PrintOutcome showPrescriptionReport(QWidget *parent, Prompter &prompter, ReportViewer &viewer,
                                    const QString &templatePath, const PrescriptionValues &values,
                                    const SlipPrinting &printing = {});

} // namespace qm
