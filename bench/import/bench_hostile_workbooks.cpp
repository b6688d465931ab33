// Times small crafted workbooks that once cost minutes and gigabytes: each
// is made here, then read in a child process of its own so that its peak
// memory is its own. Prints figures only.
//
//   bench_hostile_workbooks
#include "platform/workbook/workbook_reader.h"
#include "zip_maker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

const QByteArray kHead = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>";

// A member of `size` bytes: head, then filler repeated, then tail.
std::function<QByteArray(qint64)> pieces(const QByteArray &head, const QByteArray &filler,
                                         const QByteArray &tail, qint64 size) {
    QByteArray block;
    while (block.size() < (1 << 20))
        block += filler;
    return [=](qint64 offset) {
        if (offset == 0)
            return head;
        const qint64 tailAt = size - tail.size();
        if (offset == tailAt)
            return tail;
        const qint64 n = std::min<qint64>(block.size(), tailAt - offset);
        return block.left(n - n % filler.size());
    };
}

// Empty shared texts behind a one-row sheet.
bool idleSharedStrings(const QString &path, qint64 count) {
    ZipMembers m = xlsxMembers(kHead + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>", "<si/>");
    const QByteArray head = m.last().second.left(m.last().second.indexOf("<si/>"));
    const QByteArray tail = "</sst>";
    m.removeLast();
    const qint64 size = head.size() + count * 5 + tail.size();
    return writeZipWithLargeMember(path, m, QStringLiteral("xl/sharedStrings.xml"), size,
                                   pieces(head, "<si/>", tail, size));
}

// 100,000 rows, each with one cell in the last column there is.
bool farCells(const QString &path) {
    ZipMembers m = xlsxMembers(kHead);
    const QByteArray &sheet = m[3].second;
    const QByteArray head = sheet.left(sheet.indexOf("</sheetData>"));
    m.removeAt(3);
    QByteArray rows;
    for (int r = 2; r <= 100'001; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) +
                "\"><v>1</v></c></row>";
    const QByteArray tail = "</sheetData></worksheet>";
    const QByteArray whole = head + rows + tail;
    return writeZipWithLargeMember(path, m, QStringLiteral("xl/worksheets/sheet1.xml"), whole.size(),
                                   [&](qint64 offset) { return whole.mid(offset, 1 << 20); });
}

// A sheet of tags in a file of about 1 MB, most of it a picture that packs
// no smaller, so the file may unpack to the most a 1 MB file may.
bool packedTags(const QString &path, qint64 size) {
    ZipMembers m = xlsxMembers(kHead);
    QByteArray picture(900 << 10, '\0');
    quint32 x = 2463534242u;
    for (char &c : picture) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    m << qMakePair(QStringLiteral("xl/media/image1.bin"), picture);
    const QByteArray &sheet = m[3].second;
    const QByteArray head = sheet.left(sheet.indexOf("</sheetData>"));
    m.removeAt(3);
    return writeZipWithLargeMember(path, m, QStringLiteral("xl/worksheets/sheet1.xml"), size,
                                   pieces(head, "<x/>", "</sheetData></worksheet>", size));
}

void timeRead(const char *label, const QString &path) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        QElapsedTimer t;
        t.start();
        qint64 rows = 0;
        QString outcome;
        try {
            HeadedSheet s = HeadedSheet::open(path);
            s.readRows([&](const HeadedSheet::Row &) { return ++rows > 0; });
            outcome = QStringLiteral("read %1 rows").arg(rows);
        } catch (const WorkbookError &e) {
            outcome = QStringLiteral("refused: ") + e.message();
        }
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        std::printf("%-16s %7.1f KB file: %.2f s, cpu %.2f s, peak %.0f MB; %s\n", label,
                    QFileInfo(path).size() / 1024.0, t.elapsed() / 1000.0,
                    u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
                    u.ru_maxrss / 1024.0, qPrintable(outcome));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (const qint64 count : {3'000'000, 50'000'000}) {
        const QString strings = dir.filePath(QStringLiteral("strings-%1.xlsx").arg(count));
        if (!idleSharedStrings(strings, count))
            return 1;
        timeRead(count == 3'000'000 ? "3M empty texts" : "50M empty texts", strings);
    }
    const QString far = dir.filePath(QStringLiteral("far.xlsx"));
    if (!farCells(far))
        return 1;
    timeRead("far cells", far);
    // Just below what a file of this size may unpack to, then just above.
    for (const qint64 mb : {40, 150}) {
        const QString packed = dir.filePath(QStringLiteral("packed-%1.xlsx").arg(mb));
        if (!packedTags(packed, mb << 20))
            return 1;
        timeRead(mb == 40 ? "packed, under" : "packed, over", packed);
    }
    return 0;
}
