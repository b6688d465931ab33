// Times the workbook import end to end (read, repeat check, insert, commit)
// for a large .xlsx made here and an .xls made by make_import_xls.py, on a
// fresh database or on a copy of a large one. Prints figures only.
//
//   bench_import [--rows N] [--stored-db FILE] [--xls FILE] [--xlsx FILE] [--read-only]
//   bench_import --same-visit N [--stored-db FILE]   N rows of one date, no time
#include "app/installer.h"
#include "maintenance/workbook_import.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/workbook/workbook_reader.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <sys/resource.h>

using namespace qm;

namespace {

const QString kKey = QStringLiteral("qmt_ezc");

// Processor time of this process and of the children it has waited for (the
// .xls reader runs in one): the machine may be shared, so wall time alone
// overstates what a clinic's computer would take.
double cpuSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

void makeXlsx(const QString &path, int rows) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(path.toUtf8().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    const char *headings[] = {"姓名", "性别",     "拼音", "年龄",     "住址",   "就诊日期",
                              "诊断", "就诊时间", "电话", "临床症状", "既往史", "回访情况",
                              "处方", "医师",     "机号", "回访日期", "收费",   "备注"};
    for (int c = 0; c < 18; ++c)
        worksheet_write_string(ws, 0, c, headings[c], nullptr);
    for (int i = 0; i < rows; ++i) {
        const int r = i + 1;
        auto text = [&](int c, const QString &s) {
            worksheet_write_string(ws, r, c, s.toUtf8().constData(), nullptr);
        };
        text(0, QStringLiteral("病人%1").arg(i % 5000));
        text(1, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        text(2, QStringLiteral("br"));
        worksheet_write_number(ws, r, 3, 20 + i % 60, nullptr);
        text(4, QStringLiteral("人民路%1号").arg(i % 300));
        text(5, QStringLiteral("2024-%1-%2")
                    .arg(1 + (i / 28) % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        text(6, QStringLiteral("上呼吸道感染"));
        text(7, QStringLiteral("%1:%2:%3")
                    .arg(8 + (i / 3600) % 10, 2, 10, QLatin1Char('0'))
                    .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0')));
        text(8, QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        text(9, QStringLiteral("发热，咳嗽"));
        text(10, QStringLiteral("无"));
        text(12, QStringLiteral("阿莫西林胶囊  0.25g*24\n    用法:口服 0.5g tid\n布洛芬片 %1").arg(i));
        text(13, QStringLiteral("李医生"));
        text(14, QStringLiteral("02"));
        worksheet_write_number(ws, r, 16, 12.5 + i % 100, nullptr);
        text(17, QStringLiteral("多饮水，注意休息"));
    }
    workbook_close(wb);
}

// Rows of one day without a time, as a clinic's hand-kept list may have
// them: the repeat check cannot tell them apart by date and time alone.
void makeSameVisitXlsx(const QString &path, int rows) {
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    const QList<ImportField> &fields = importFields(ImportMode::Prescriptions);
    for (int c = 0; c < fields.size(); ++c)
        worksheet_write_string(ws, 0, c, fields[c].heading.toUtf8().constData(), nullptr);
    const int name = 0, date = 5, prescription = 12;
    for (int i = 0; i < rows; ++i) {
        worksheet_write_string(ws, i + 1, name, QStringLiteral("病人%1").arg(i).toUtf8().constData(),
                               nullptr);
        worksheet_write_string(ws, i + 1, date, "2024-07-01", nullptr);
        worksheet_write_string(ws, i + 1, prescription, "阿莫西林胶囊  0.25g*24", nullptr);
    }
    workbook_close(wb);
}

QString freshDatabase(const QString &dir, const QString &stored) {
    const QString path = QDir(dir).filePath(QStringLiteral("data.mdb"));
    QFile::remove(path);
    if (!stored.isEmpty()) {
        QFile::copy(stored, path);
    } else {
        InstallOptions options;
        options.adminPassword = QStringLiteral("bench");
        initDatabase(path, kKey, options);
    }
    return path;
}

void timeImport(const QString &label, const QString &file, const QString &dir, const QString &stored) {
    const QString path = freshDatabase(dir, stored);
    FileDatabase db(path, kKey);
    db.open();
    const qint64 before = db.scalar(QStringLiteral("select count(*) from cfb")).toLongLong();
    // A program opening the file for work makes the look-up's indexes; a
    // preview alone never does, and without them it reads the whole table
    // for every visit.
    ensureIndexes(db);
    // Warm the cache as a running program would have it.
    QElapsedTimer timer;
    timer.start();
    WorkbookImport(db, ImportMode::Prescriptions).preview(file);
    const double previewS = timer.elapsed() / 1000.0;

    for (const char *pass : {"first", "again"}) {
        qint64 reports = 0, longestGap = 0, last = 0;
        QElapsedTimer t;
        t.start();
        const double cpu = cpuSeconds();
        const ImportCounts c =
            WorkbookImport(db, ImportMode::Prescriptions).run(file, true, [&](qint64, qint64) {
                ++reports;
                longestGap = std::max(longestGap, t.elapsed() - last);
                last = t.elapsed();
                return true;
            });
        std::printf("%-5s %-5s cfb %8lld before: read %lld, imported %lld, skipped %lld in %.2f s "
                    "(cpu %.2f s; progress %lld times, longest gap %lld ms)\n",
                    qPrintable(label), pass, static_cast<long long>(before), static_cast<long long>(c.read),
                    static_cast<long long>(c.imported), static_cast<long long>(c.skipped),
                    t.elapsed() / 1000.0, cpuSeconds() - cpu, static_cast<long long>(reports),
                    static_cast<long long>(longestGap));
    }
    std::printf("%-5s preview (read + repeat count): %.2f s\n", qPrintable(label), previewS);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rows = 100000;
    QString stored, xls, givenXlsx;
    const bool readOnly = args.contains(QLatin1String("--read-only"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--stored-db"))
            stored = args[i + 1];
        else if (args[i] == QLatin1String("--xls"))
            xls = args[i + 1];
        else if (args[i] == QLatin1String("--xlsx"))
            givenXlsx = args[i + 1];
    }
    QTemporaryDir dir;
    if (const qsizetype at = args.indexOf(QLatin1String("--same-visit")); at > 0 && at + 1 < args.size()) {
        const QString same = dir.filePath(QStringLiteral("same-visit.xlsx"));
        makeSameVisitXlsx(same, args[at + 1].toInt());
        try {
            timeImport(QStringLiteral("same"), same, dir.path(), stored);
        } catch (...) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(importFailureReason(std::current_exception())));
            return 1;
        }
        return 0;
    }
    // Made once, and kept when named with --xlsx.
    const QString xlsx = givenXlsx.isEmpty() ? dir.filePath(QStringLiteral("rows.xlsx")) : givenXlsx;
    QElapsedTimer timer;
    timer.start();
    if (!QFile::exists(xlsx)) {
        makeXlsx(xlsx, rows);
        std::printf("made %d rows .xlsx (%lld bytes) in %.1f s\n", rows,
                    static_cast<long long>(QFile(xlsx).size()), timer.elapsed() / 1000.0);
    }
    try {
        for (const QString &file : {xlsx, xls}) {
            if (file.isEmpty())
                continue;
            timer.restart();
            const double cpu = cpuSeconds();
            qint64 n = 0;
            HeadedSheet sheet = HeadedSheet::open(file);
            sheet.readRows([&](const HeadedSheet::Row &) { return ++n > 0; });
            std::printf("%-5s read only: %lld rows in %.2f s (cpu %.2f s)\n",
                        qPrintable(QFileInfo(file).suffix()), static_cast<long long>(n),
                        timer.elapsed() / 1000.0, cpuSeconds() - cpu);
            if (readOnly)
                continue;
            timeImport(QFileInfo(file).suffix(), file, dir.path(), stored);
        }
    } catch (...) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(importFailureReason(std::current_exception())));
        return 1;
    }
    return 0;
}
