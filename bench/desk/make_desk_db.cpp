// Makes a database the size of a busy clinic's after years of use:
// 200,000 earlier prescriptions, 20,000 drugs, 2,000 formulas and 10,000
// stock phrases of each of the five kinds.
//
//   make_desk_db <file> [prescriptions] [drugs] [phrases of each kind]
//
// The rows are random but repeatable (fixed seed), with about one in twenty
// holding an empty (null) telephone or pinyin, as imported rows often do.
#include "app/installer.h"
#include "pinyin/hzspell.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <random>

using namespace qm;

namespace {

// main hands this one key to both initDatabase and FileDatabase, so the file is opened again with
// the key it was made with. bench_desk opens these databases with the same literal, so the two
// change together.
const QString kKey = QStringLiteral("qmt_ezc");

// Pieces the rows are assembled from.
const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                 "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const char *const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                              "杰", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉"};
const char *const kDiagnoses[] = {"上呼吸道感染", "急性支气管炎", "风热感冒", "慢性胃炎",   "高血压",
                                  "腰肌劳损",     "急性咽炎",     "失眠",     "过敏性鼻炎", "湿疹"};
const char *const kSymptoms[] = {"发热", "咳嗽", "咽痛", "头痛", "乏力", "腹胀", "纳差", "腰痛"};
const char *const kStreets[] = {"城关镇", "新华路", "人民路", "解放街", "东风村", "南山村", "西关街"};
const char *const kDrugRoots[] = {"阿莫西林", "布洛芬",   "头孢克肟", "氯雷他定", "奥美拉唑", "二甲双胍",
                                  "硝苯地平", "复方甘草", "维生素",   "黄芪",     "当归",     "甘草",
                                  "党参",     "白术",     "茯苓",     "川芎",     "板蓝根",   "连花清瘟"};
const char *const kForms[] = {"片", "胶囊", "颗粒", "注射液", "口服液", "缓释片", "饮片", "软膏"};
const char *const kUnits[] = {"盒", "瓶", "片", "毫升", "克", "支"};
// The last entry has to stay last: makeTerms drops it by counting one fewer, while makeDrugs and
// prescriptionBody draw from the whole list.
const char *const kUsages[] = {"口服 0.5g tid", "口服 1片 bid", "ivg qd", "外用", "煎服", "10g", ""};
const char *const kDoctors[] = {"李医生", "王大夫", "张药师", "赵医生"};

// N comes from the array's own type, so a list can grow without a count to update; the 20 surnames
// give indexes 0 to 19. Each call also advances the shared generator, so adding, removing or
// moving one changes the rows that follow.
template <std::size_t N> QString pick(std::mt19937 &rng, const char *const (&list)[N]) {
    return QString::fromUtf8(list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)]);
}

// Both ends are included, so (0, 1) is a coin toss; lo must not exceed hi.
int number(std::mt19937 &rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// 0 to 19 is twenty equally likely values and only 0 gives null, hence one in twenty. The caller
// has built the text by then, so a null uses up as many draws as a value does.
QVariant orNull(std::mt19937 &rng, const QString &text) {
    return number(rng, 0, 19) == 0 ? QVariant() : QVariant(text);
}

// Names may repeat: 18 roots, 8 forms and 97 suffixes allow at most 13,968 of them, fewer than the
// default 20,000 drugs. The code built from i is what tells such rows apart.
void makeDrugs(Database &db, std::mt19937 &rng, int count) {
    Statement st = db.prepare(QStringLiteral(
        "insert into ypb (名称, 编码, 拼音, 规格, 单位, 用法) values (:mc, :bm, :py, :gg, :dw, :yf)"));
    for (int i = 0; i < count; ++i) {
        const QString name = pick(rng, kDrugRoots) + pick(rng, kForms) + QString::number(i % 97);
        // The code is padded to six digits, so row 42 becomes YP000042; from row 1,000,000 on it
        // simply grows longer.
        st.bind(QStringLiteral(":mc"), name)
            .bind(QStringLiteral(":bm"), QStringLiteral("YP%1").arg(i, 6, 10, QLatin1Char('0')))
            .bind(QStringLiteral(":py"), orNull(rng, PyHeadOf(name)))
            .bind(QStringLiteral(":gg"),
                  QStringLiteral("%1mg*%2").arg(number(rng, 1, 500)).arg(number(rng, 6, 48)))
            .bind(QStringLiteral(":dw"), pick(rng, kUnits))
            .bind(QStringLiteral(":yf"), pick(rng, kUsages));
        st.exec();
        // One prepared statement serves the whole loop, so it is reset after each run before the
        // next row is bound.
        st.reset();
    }
}

// The running number keeps every formula name different even when the root repeats. Pinyin is
// always filled in here, unlike in the other three tables.
void makeFormulas(Database &db, std::mt19937 &rng, int count) {
    Statement st =
        db.prepare(QStringLiteral("insert into yfb (名称, 拼音, 诊断, 验方) values (:mc, :py, :zd, :yf)"));
    for (int i = 0; i < count; ++i) {
        const QString name = pick(rng, kDrugRoots) + QStringLiteral("汤") + QString::number(i);
        QStringList lines;
        // The number of ingredients is drawn once, when the loop starts, and then counted down: a
        // draw of 3 gives three lines. The same root may come up twice in one formula.
        for (int j = number(rng, 2, 5); j > 0; --j)
            lines << pick(rng, kDrugRoots) + QString::number(number(rng, 3, 30)) + QStringLiteral("g");
        st.bind(QStringLiteral(":mc"), name)
            .bind(QStringLiteral(":py"), PyHeadOf(name))
            .bind(QStringLiteral(":zd"), pick(rng, kDiagnoses))
            .bind(QStringLiteral(":yf"),
                  QString(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n水煎服，日一剂")));
        st.exec();
        st.reset();
    }
}

// Phrases of each kind, built from the pieces above with a running number so
// that they differ; one in twenty without initials.
void makeTerms(Database &db, std::mt19937 &rng, int perKind) {
    Statement st = db.prepare(QStringLiteral("insert into Tbset (名称, 拼音, 标识) values (:mc, :py, :bs)"));
    // The lists differ in length, so each is held as a pointer with its count. Kinds 10 and 50
    // share the diagnoses and differ only in their code.
    const struct {
        const char *code;
        const char *const *pieces;
        std::size_t count;
    } kinds[] = {{"10", kDiagnoses, std::size(kDiagnoses)},
                 {"20", kStreets, std::size(kStreets)},
                 {"30", kSymptoms, std::size(kSymptoms)},
                 {"40", kUsages, std::size(kUsages) - 1},
                 {"50", kDiagnoses, std::size(kDiagnoses)}};
    for (const auto &kind : kinds) {
        for (int i = 0; i < perKind; ++i) {
            // pick() needs the array's size at compile time, which the pointer no longer carries,
            // so the index is drawn from the stored count.
            const QString piece = QString::fromUtf8(
                kind.pieces[std::uniform_int_distribution<std::size_t>(0, kind.count - 1)(rng)]);
            // i starts again at 0 for each kind, so names are unique within a kind but may recur
            // between 10 and 50.
            const QString name = piece + QString::number(i);
            st.bind(QStringLiteral(":mc"), name)
                .bind(QStringLiteral(":py"), orNull(rng, PyHeadOf(name)))
                .bind(QStringLiteral(":bs"), QString::fromLatin1(kind.code));
            st.exec();
            st.reset();
        }
    }
}

// Each of the 2 to 6 drugs adds two lines, the drug and its indented usage, so a body has 4 to 12
// lines, with CR LF between them and none after the last.
QString prescriptionBody(std::mt19937 &rng) {
    QStringList lines;
    for (int j = number(rng, 2, 6); j > 0; --j) {
        lines << pick(rng, kDrugRoots) + pick(rng, kForms) +
                     QStringLiteral("  %1mg*%2").arg(number(rng, 1, 500)).arg(number(rng, 6, 48));
        lines << QStringLiteral("    用法:") + pick(rng, kUsages);
    }
    return lines.join(QStringLiteral("\r\n"));
}

void makePrescriptions(Database &db, std::mt19937 &rng, int count) {
    Statement st = db.prepare(QStringLiteral(
        "insert into cfb (姓名, 拼音, 性别, 年龄, 电话, 住址, 日期, 时间, 诊断, 临床症状, 既往史, 处方, "
        "备注, 医生, 机号, 收费)"
        " values (:xm, :py, :xb, :nl, :dh, :zz, :rq, :sj, :zd, :lczz, :jws, :cf, :bz, :ys, :jh, :sf)"));
    const QDate first(2015, 1, 1);
    for (int i = 0; i < count; ++i) {
        QString name = pick(rng, kSurnames) + pick(rng, kGiven);
        if (number(rng, 0, 1))
            name += pick(rng, kGiven);
        // Always eleven digits: 1, then two, then eight, as the lower bound 10000000 keeps the
        // last part from being shorter. Drawing 38 and 10000000 gives 13810000000.
        const QString phone =
            QStringLiteral("1%1%2").arg(number(rng, 30, 89)).arg(number(rng, 10000000, 99999999));
        // Integer division puts sixty rows on each day: rows 0 to 59 fall on 2015-01-01, row 60 on
        // the next day, and the last of 200,000 on 2024-02-16. Dates therefore rise with the row,
        // while times are random between 08:00:00 and 18:00:00.
        st.bind(QStringLiteral(":xm"), name)
            .bind(QStringLiteral(":py"), orNull(rng, PyHeadOf(name)))
            .bind(QStringLiteral(":xb"), number(rng, 0, 1) ? QStringLiteral("男") : QStringLiteral("女"))
            .bind(QStringLiteral(":nl"), QString::number(number(rng, 1, 95)))
            .bind(QStringLiteral(":dh"), orNull(rng, phone))
            .bind(QStringLiteral(":zz"),
                  QString(pick(rng, kStreets) + QString::number(number(rng, 1, 300)) + QStringLiteral("号")))
            .bind(QStringLiteral(":rq"), first.addDays(i / 60).toString(QStringLiteral("yyyy-MM-dd")))
            .bind(QStringLiteral(":sj"),
                  QTime(8, 0).addSecs(number(rng, 0, 36000)).toString(QStringLiteral("HH:mm:ss")))
            .bind(QStringLiteral(":zd"), pick(rng, kDiagnoses))
            .bind(QStringLiteral(":lczz"),
                  QString(pick(rng, kSymptoms) + QStringLiteral("，") + pick(rng, kSymptoms)))
            .bind(QStringLiteral(":jws"), QStringLiteral("无"))
            .bind(QStringLiteral(":cf"), prescriptionBody(rng))
            .bind(QStringLiteral(":bz"), QStringLiteral("多饮水，注意休息"))
            .bind(QStringLiteral(":ys"), pick(rng, kDoctors))
            .bind(QStringLiteral(":jh"), QStringLiteral("01"))
            .bind(QStringLiteral(":sf"), qint64(number(rng, 5, 3000)) * 1000);
        st.exec();
        st.reset();
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_desk_db <file> [prescriptions] [drugs] [phrases of each kind]\n");
        return 2;
    }
    const QString path = args.at(1);
    // toInt() gives 0 for text that is not a number, and a count of 0 leaves that table without
    // generated rows.
    const int prescriptions = args.size() > 2 ? args.at(2).toInt() : 200000;
    const int drugs = args.size() > 3 ? args.at(3).toInt() : 20000;
    const int terms = args.size() > 4 ? args.at(4).toInt() : 10000;
    QElapsedTimer timer;
    timer.start();
    try {
        InstallOptions options;
        // bench_desk logs in with this same password.
        options.adminPassword = QStringLiteral("bench");
        initDatabase(path, kKey, options);
        FileDatabase db(path, kKey);
        db.open();
        // All four makers draw from this one generator in turn, so their order matters, and a
        // different drug count also changes the formulas, prescriptions and phrases made after it.
        std::mt19937 rng(20240315);
        // One transaction spans all the rows, so they are committed once rather than row by row;
        // an exception leaves the block before commit() is reached.
        Transaction tx(db);
        makeDrugs(db, rng, drugs);
        makeFormulas(db, rng, 2000);
        makePrescriptions(db, rng, prescriptions);
        makeTerms(db, rng, terms);
        tx.commit();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("%s: %d prescriptions, %d drugs, 2000 formulas, %d phrases of each kind in %.1f s\n",
                qPrintable(path), prescriptions, drugs, terms, timer.elapsed() / 1000.0);
    return 0;
}
