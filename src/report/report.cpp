/*
 * Carries a print job from its template and variables to a painted device or a PDF. prepare() lays
 * the pages out in the pixels of one device, and paint() then draws them on that device with the
 * calibration applied. PDF output runs through writePdfPages(), which builds the document in
 * memory and repairs its text before passing the bytes on; the versions that take a path touch the
 * target file only after that has succeeded. load() or setTemplate() comes first, otherwise a
 * default template is laid out.
 */
#include "report/report.h"

#include "report/pdf_text_repair.h"

#include "platform/atomic_file.h"
#include "platform/program_title.h"
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace qm {

bool Report::load(const QString &path) {
    error_ = {};
    auto parsed = loadTemplate(path, &error_);
    loaded_ = parsed.has_value();
    // A failed load also drops the template held before, so nothing of it stays behind.
    template_ = parsed ? std::move(*parsed) : ReportTemplate{};
    return loaded_;
}

void Report::setTemplate(ReportTemplate t) {
    template_ = std::move(t);
    error_ = {};
    loaded_ = true;
}

void Report::setVariable(const QString &name, const QString &value) {
    // A name set twice keeps its first place in names_; only its value changes.
    if (!values_.contains(name))
        names_ << name;
    values_.insert(name, value);
}

PreparedReport Report::prepare(const QPaintDevice &device) const {
    return layOutReport(template_, values_, device);
}

bool Report::render(QPagedPaintDevice &device) const {
    return paint(device, prepare(device));
}

bool Report::paint(QPagedPaintDevice &device, const PreparedReport &prepared) const {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The layout counts from the paper's corner; a device that keeps margins
    // puts its origin inside them.
    const QPageLayout layout = device.pageLayout();
    const QRect paintRect = layout.paintRectPixels(device.logicalDpiX());
    painter.translate(-paintRect.topLeft());
    // QPainter applies the latest transformation first: a point is scaled about the paper's
    // corner, then moved by the offset, then shifted for the margins. At 1200 dpi an offset of 0.5
    // mm is about 23.6 pixels, whatever the scale.
    painter.translate(calibration_.offsetXmm * device.logicalDpiX() / 25.4,
                      calibration_.offsetYmm * device.logicalDpiY() / 25.4);
    painter.scale(calibration_.scale, calibration_.scale);
    for (size_t i = 0; i < prepared.pages.size(); ++i) {
        // The device already stands on its first page; a call before that one would put a blank
        // page in front.
        if (i > 0)
            device.newPage();
        paintPage(painter, prepared.pages[i]);
    }
    return painter.end();
}

namespace {} // namespace

bool Report::writePdfPages(QIODevice &out, const QPageLayout &layout, QString *error) const {
    QByteArray pdf;
    QList<FontCharacters> beyondBmp;
    {
        // This scope ends the writer and the buffer, which work on pdf, before pdf is read and
        // reassigned below.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(programTitle());
        writer.setTitle(QFileInfo(template_.fileName).completeBaseName());
        // Resolution and page layout are set before prepare(), because the positions it computes
        // are in this writer's pixels.
        writer.setResolution(1200);
        writer.setPageLayout(layout);
        const PreparedReport prepared = prepare(writer);
        if (!paint(writer, prepared)) {
            if (error)
                *error = QStringLiteral("无法生成PDF文件");
            return false;
        }
        beyondBmp = charactersOutsideBmp(template_, prepared);
    }
    // Rare names (𠀾) print without help; their text needs it.
    pdf = repairPdfText(pdf, beyondBmp);
    // A short write counts as a failure, just as -1 does.
    if (out.write(pdf) != pdf.size()) {
        if (error)
            *error = QStringLiteral("无法生成PDF文件");
        return false;
    }
    return true;
}

bool Report::writePdf(QIODevice &out, QString *error) const {
    return writePdfPages(out, pageLayout(), error);
}

bool Report::writePdf(const QString &path, QString *error) const {
    return writePdf(path, pageLayout(), error);
}

bool Report::writePdf(const QString &path, const QPageLayout &layout, QString *error) const {
    // A slip's pages are small; they are made in memory and written in one
    // step. A prescription names a patient: the file is for the clinic's
    // account alone, whatever the umask or the mode of a file it replaces.
    QByteArray pages;
    QBuffer buffer(&pages);
    buffer.open(QIODevice::WriteOnly);
    if (!writePdfPages(buffer, layout, error))
        return false;
    QString reason;
    if (!replaceFileAtomically(path, pages, &reason, FileAccess::OwnerOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件<%1>：%2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

} // namespace qm
