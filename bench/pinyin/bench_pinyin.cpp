// Throughput of the pinyin converter on a large mixed Chinese/ASCII text,
// with the QString -> GBK conversion that precedes it measured alongside.
//
// Usage: bench_pinyin [megabytes]   (default 16)
#include "pinyin/hzspell.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include <time.h>

namespace {

// Texts like those the desk stores: names, drugs with dosage forms and
// strengths, Latin letters and digits, blanks and punctuation.
QString makeText(qsizetype gbkBytes, QList<QString> *lines) {
    // The letters, digits and characters in these pools come from the basic plane, so one index
    // into the string picks one whole character; the byte count further down relies on that too.
    const QString hanzi =
        QString::fromUtf8("张王李赵刘陈杨黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕"
                          "苏卢蒋蔡贾丁魏薛叶阎余潘杜戴夏钟汪田任姜范方石姚谭廖邹熊金陆郝孔白崔康毛邱秦江史"
                          "阿莫西林胶囊布洛芬缓释片维生素注射液颗粒复方甘草口服溶当归黄芪白芍川芎熟地党参茯苓"
                          "头孢克肟分散葡萄糖氯化钠感冒清热板蓝根连花瘟参藏乐柏薄查覃调长行重单区仇朴");
    const QString ascii = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString signs = QString::fromUtf8(" ()-.,/（）、，。");
    // A fixed seed makes std::mt19937 give the same sequence in each run, so the same size
    // argument yields the same text and figures from two builds can be compared.
    std::mt19937 random(20261213);
    QString text;
    qsizetype bytes = 0;
    // Whole lines are added until the target is reached, so the text overshoots it by less than
    // one line. A target of zero gives an empty text and no lines.
    while (bytes < gbkBytes) {
        QString line;
        const int pieces = 1 + int(random() % 6);
        for (int p = 0; p < pieces; ++p) {
            // Three cases in four add 2 to 5 Chinese characters, the fourth adds 1 to 4 ASCII
            // ones. The count n is drawn in the loop's initializer, so it is fixed before the
            // characters are drawn.
            switch (random() % 4) {
            case 0:
            case 1:
            case 2:
                for (int i = 0, n = 2 + int(random() % 4); i < n; ++i)
                    line += hanzi[qsizetype(random() % hanzi.size())];
                break;
            default:
                for (int i = 0, n = 1 + int(random() % 4); i < n; ++i)
                    line += ascii[qsizetype(random() % ascii.size())];
            }
            line += signs[qsizetype(random() % signs.size())];
        }
        // Adds up the size in GBK without converting: one byte below 0x80, two above. "张王A（"
        // counts 2 + 2 + 1 + 2 = 7, and the newline below makes it 8.
        for (QChar c : line)
            bytes += c.unicode() < 0x80 ? 1 : 2;
        // The list gets the line without its newline, while the joined text has one after each
        // line.
        lines->append(line);
        text += line;
        text += u'\n';
        ++bytes;
    }
    return text;
}

// The clock's zero point has no meaning here; timeBest() uses the difference of two readings. Work
// done on another thread would not show in it.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Best of several runs, in seconds of this thread's processor time, so that
// other work on the machine disturbs the figures less.
double timeBest(const std::function<void()> &work, int runs = 7) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const double start = threadSeconds();
        work();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

// Megabytes are decimal: 16,000,000 bytes in 0.02 s print as 800.0 MB/s and 20.00 ms.
void report(const char *what, qsizetype bytes, double seconds) {
    std::printf("%-44s %8.1f MB/s  (%7.2f ms)\n", what, double(bytes) / seconds / 1e6, seconds * 1e3);
}

} // namespace

int main(int argc, char **argv) {
    const qsizetype megabytes = argc > 1 ? std::atoi(argv[1]) : 16;
    QList<QString> lines;
    const QString text = makeText(megabytes * 1000 * 1000, &lines);
    // Converted before the timings, so that the rows marked "GBK bytes" measure the spelling
    // without the conversion.
    const QByteArray gbk = qm::toGbkForSpelling(text);
    QList<QByteArray> gbkLines;
    for (const QString &line : lines)
        gbkLines.append(qm::toGbkForSpelling(line));
    std::printf("input: %.1f MB of GBK, %lld lines averaging %.1f bytes\n\n", double(gbk.size()) / 1e6,
                static_cast<long long>(lines.size()), double(gbk.size()) / double(lines.size()));

    // Each timed call adds the size of its result here and the sum is printed at the end, so the
    // compiler cannot drop the calls as unused.
    qsizetype sink = 0;
    std::printf("whole text at once\n");
    report("  QString -> GBK", gbk.size(), timeBest([&] { sink += qm::toGbkForSpelling(text).size(); }));
    report("  PyHeadOf (GBK bytes)", gbk.size(), timeBest([&] { sink += qm::PyHeadOf(gbk).size(); }));
    report("  HzSpellOf (GBK bytes)", gbk.size(), timeBest([&] { sink += qm::HzSpellOf(gbk).size(); }));
    // The QString rows are also rated by the GBK size, so the rates of one group share a divisor
    // and can be compared directly.
    report("  PyHeadOf (QString, conversion included)", gbk.size(),
           timeBest([&] { sink += qm::PyHeadOf(QStringView(text)).size(); }));

    std::printf("\none call per line, as the editors and the batch recompute do\n");
    // The same work cut into short calls; set against the figures above, it shows what each call
    // costs beyond its bytes. The divisor is still the size of the whole text, newlines included.
    report("  QString -> GBK", gbk.size(), timeBest([&] {
               for (const QString &line : lines)
                   sink += qm::toGbkForSpelling(line).size();
           }));
    report("  PyHeadOf (GBK bytes)", gbk.size(), timeBest([&] {
               for (const QByteArray &line : gbkLines)
                   sink += qm::PyHeadOf(line).size();
           }));
    report("  HzSpellOf (GBK bytes)", gbk.size(), timeBest([&] {
               for (const QByteArray &line : gbkLines)
                   sink += qm::HzSpellOf(line).size();
           }));
    report("  PyHeadOf (QString, conversion included)", gbk.size(), timeBest([&] {
               for (const QString &line : lines)
                   sink += qm::PyHeadOf(QStringView(line)).size();
           }));
    std::printf("\n(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
