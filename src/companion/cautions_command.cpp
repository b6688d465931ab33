// quenmori-admin cautions check FILE.tsv | cautions review --from … --to … [--xlsx OUT]
// The caution check of the desk, for a list of slips or the stored prescriptions.
#include "companion/admin_commands.h"
#include "companion/console_services.h"

#include "app/database_key.h"
#include "cautions/caution_review.h"
#include "cautions/caution_source.h"
#include "exporting/export_grid.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "platform/workbook/workbook_writer.h"
#include "store/caution_rules.h"
#include "store/schema_upgrades.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <cstdio>
#include <memory>

namespace qm {

namespace {

// Messages go to the error stream, which leaves standard output to the tab-separated findings.
void say(const QString &text) {
    std::fprintf(stderr, "quenmori-admin cautions: %s\n", text.toLocal8Bit().constData());
}

// Writes UTF-8 bytes whatever the local encoding is, the same encoding readSlips demands of its
// input. Unlike `field` in the audit listing, it leaves tabs inside a field as they are.
void printLine(const QStringList &fields) {
    const QByteArray line = fields.join(u'\t').toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// A slip of the input file: id, 处方, 既往史, 性别, 年龄, 诊断.
struct InputSlip {
    // Printed back unchanged at the head of each finding, so the caller can match it to the input
    // line.
    QString id;
    CautionInput input;
};

// Reads every line before anything is checked, so bad input is said before any output.
std::optional<QList<InputSlip>> readSlips(const QString &path) {
    // Gives nothing once a message has been written; a file without slips gives an empty list,
    // which is no error.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QList<InputSlip> slips;
    int number = 0;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        // Blank lines are counted too, so the number in a message matches what an editor shows.
        ++number;
        // Takes off either kind of line end: a line closed by \r\n would otherwise leave \r on the
        // diagnosis.
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        // A new decoder for each line, so no state from one line reaches the next. The decoding
        // happens on conversion to QString, which is why hasError is asked only afterwards.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8(bytes);
        if (utf8.hasError()) {
            say(QStringLiteral("第 %1 行不是 UTF-8 文字。").arg(number));
            return std::nullopt;
        }
        const QStringList fields = line.split(u'\t');
        // The split keeps empty fields, so a missing value still needs its tab. A slip with id,
        // Rp, no history, 女, 30 and no diagnosis has five tabs and counts as six fields.
        if (fields.size() != 6) {
            say(QStringLiteral(
                    "第 %1 行应有 6 列（编号、处方、既往史、性别、年龄、诊断，以制表符分隔），实有 %2 列。")
                    .arg(number)
                    .arg(fields.size()));
            return std::nullopt;
        }
        // Trimming serves this test only; the id is stored with its blanks.
        if (fields[0].trimmed().isEmpty()) {
            say(QStringLiteral("第 %1 行没有编号。").arg(number));
            return std::nullopt;
        }
        // The file has no columns for 临床症状 or earlier histories, so those parts of the input stay
        // empty and an allergy must stand in the 既往史 column.
        InputSlip slip;
        slip.id = fields[0];
        // A real line break would end the record, so the file writes it as a backslash and n,
        // turned back here. The replacement works on a copy because `fields` is const.
        slip.input.prescription = QString(fields[1]).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        slip.input.history = fields[2];
        slip.input.sex = fields[3];
        slip.input.age = fields[4];
        slip.input.diagnosis = fields[5];
        slips << slip;
    }
    return slips;
}

// The review as a workbook, laid out as the program's other exports.
bool writeCautionReview(const QString &path, const QList<CautionReviewRow> &found, const QString &title) {
    // Seven values a row, in the order of the headings below. The note appears only in the
    // workbook, not in the printed lines.
    std::vector<QVariantList> rows;
    for (const CautionReviewRow &r : found)
        rows.push_back({QString::number(r.key), r.date, r.name, r.caution.kind, r.caution.drugA,
                        r.caution.drugB, r.caution.note});
    QList<GridExportColumn> columns;
    for (const char *heading : {"序号", "日期", "姓名", "类别", "药品甲", "药品乙", "说明"})
        columns.append({QString::fromUtf8(heading), 90, true});
    // The grid receives pointers to the prompter and the clock, so both are declared first and
    // outlive it.
    ConsolePrompter prompter;
    SystemClock clock;
    ExportGrid grid({&prompter, nullptr, &clock, QString(), nullptr});
    grid.useListSettings();
    grid.fileName = path;
    grid.setTitle(title);
    ListedExportRows source(std::move(rows));
    grid.exportGrid(source, columns);
    // Success is read from the name of the written file, which is empty when none was written.
    return !grid.writtenFile().isEmpty();
}

// The program folder's database as it stands (a check only reads), or
// nothing, having said why.
std::unique_ptr<Database> openForReading() {
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    if (!holdsDatabase(folder))
        return nullptr;
    try {
        std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
        requireCurrentSchema(*db);
        return db;
    } catch (const DbError &e) {
        say(e.message());
        return nullptr;
    }
}

int runCheck(const CommandCall &call) {
    const bool defaults = call.isSet("defaults");
    // The slips are read before the database is opened, so a malformed file ends the run without a
    // connection.
    const std::optional<QList<InputSlip>> slips = readSlips(call.argument(0));
    if (!slips)
        return 1;
    std::unique_ptr<CautionChecker> checker;
    if (defaults) {
        // No drug names are passed, so only the names in the supplied rules are known to this
        // checker.
        checker = std::make_unique<CautionChecker>(defaultCautionRules(), QStringList());
    } else {
        // The connection lasts only for this block. The checker holds its rules and names itself
        // and can go on working after the database is closed.
        const std::unique_ptr<Database> db = openForReading();
        if (!db)
            return 1;
        try {
            checker = cautionCheckerOf(*db);
        } catch (const DbError &e) {
            say(e.message());
            return 1;
        }
    }
    // Findings come out in the order of the input lines, and a slip without cautions prints
    // nothing.
    for (const InputSlip &slip : *slips)
        for (const Caution &c : checker->check(slip.input))
            printLine({slip.id, c.kind, c.drugA, c.drugB});
    std::fflush(stdout);
    return 0;
}

int runReview(const CommandCall &call) {
    // A date that cannot be read is refused below, before the database is opened.
    const QDate from = commandLineDay(call.value("from"));
    const QDate to = commandLineDay(call.value("to"));
    const QString xlsx = call.value("xlsx");
    if (!from.isValid() || !to.isValid())
        return call.usageError();
    const std::unique_ptr<Database> db = openForReading();
    if (!db)
        return 1;
    try {
        const std::unique_ptr<CautionChecker> checker = cautionCheckerOf(*db);
        const QList<CautionReviewRow> found = reviewStoredPrescriptions(*db, *checker, from, to);
        // The lines are printed before the workbook is tried, so they are there even when the
        // workbook fails and the run ends with 1.
        for (const CautionReviewRow &row : found)
            printLine({QString::number(row.key), row.date, row.name, row.caution.kind, row.caution.drugA,
                       row.caution.drugB});
        const QString title =
            QStringLiteral("用药提醒复核 %1 至 %2").arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
        // A failed workbook has said its path and reason on the error stream.
        if (!xlsx.isEmpty() && !writeCautionReview(xlsx, found, title))
            return 1;
        // A slip with several cautions has several rows, so the keys are counted once each: rows
        // with keys 7, 7 and 9 make 2 slips and 3 cautions.
        QSet<qint64> slips;
        for (const CautionReviewRow &row : found)
            slips.insert(row.key);
        // The first arg call fills %1 and %2 together; each later one fills the lowest number
        // still left, so the slips must come before the cautions.
        say(QStringLiteral("%1 至 %2 共有 %3 张处方有用药提醒（%4 条）。")
                .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                .arg(slips.size())
                .arg(found.size()));
        return 0;
    } catch (const DbError &e) {
        say(e.message());
        return 1;
    }
}

int runCautionsCommand(const CommandCall &call) {
    // A one-entry argument list keeps the call's options away from Qt; it must outlive the
    // application object, which refers to it.
    int appArgc = 1;
    char *appArgv[] = {call.name(), nullptr};
    QCoreApplication app(appArgc, appArgv);
    // Anything but check is review here: both forms begin with a word, and runCommand refuses a
    // call that matches neither.
    return call.word() == QLatin1String("check") ? runCheck(call) : runReview(call);
}

} // namespace

// The names in these forms are the ones runCheck and runReview ask for through isSet and value, so
// renaming an option means changing both places.
const AdminCommand &cautionsCommand() {
    static const AdminCommand command{
        "cautions",
        {
            {{word("check"), argument("FILE.tsv"), flag("defaults")}},
            {{word("review"), requiredOption("from", "YYYY-MM-DD"), requiredOption("to", "YYYY-MM-DD"),
              option("xlsx", "OUT")}},
        },
        "  check：FILE.tsv 的每一行为 id、处方（换行写作 \\n）、既往史、性别、年龄和诊断，\n"
        "  以制表符分隔；按数据库的规则和药品表（--defaults：只按随附的规则，不用数据库）\n"
        "  每发现一处提醒写一行：id、种类（十八反 十九畏 妊娠禁忌 妊娠提醒 过敏 自定义）、\n"
        "  药品甲、药品乙，以制表符分隔。无论有没有发现都以 0 退出。\n"
        "  review：--from 到 --to 之间违反规则的已存处方，每处提醒一行：序号、日期、姓名、\n"
        "  种类、药品甲、药品乙；加 --xlsx 时同时写入 OUT。\n",
        runCautionsCommand};
    return command;
}

} // namespace qm
