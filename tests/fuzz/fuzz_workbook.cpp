// Feeds mutated workbooks to both readers, to run under AddressSanitizer:
// every file must read or be refused with a WorkbookError, never crash.
// .xls seeds get their bytes mutated; .xlsx seeds get the XML of their
// members mutated and are zipped again, so the damage reaches the parser
// instead of stopping at the zip's checksums.
//
//   fuzz_workbook OUTDIR RUNS SEED...
// Each input is written to OUTDIR/current.<ext> before it is read, so the one
// that crashed is left there.
#include "platform/workbook_reader.h"
#include "platform/zip_maker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>

#include <cstdio>
#include <random>

using namespace qm;

namespace {

// Damages seed workbooks at random and reads each result through HeadedSheet, counting how many
// were read and how many refused. main takes the seeds in turn; an .xlsx mostly goes through
// unzipAll, has one member changed by mutate and is zipped again, while other input is mutated as
// raw bytes. One random generator with a fixed start runs through the whole loop, so the same
// arguments and seed files give the same inputs in the same order.
test::ZipMembers unzipAll(const QString &path) {
    test::ZipMembers members;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    // A seed that does not open as a zip gives an empty list; main then skips the mutation and
    // writes a zip without members.
    if (!zip)
        return members;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // Sized from the zip's own entry and filled with zeros, so a short read leaves zeros at
        // the end.
        QByteArray data(static_cast<qsizetype>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, data.data(), static_cast<unsigned>(data.size()));
        unzCloseCurrentFile(zip);
        members << qMakePair(QString::fromUtf8(name), data);
    }
    unzClose(zip);
    return members;
}

// Pieces of sheet XML that changing single bytes would hardly ever form: tags left open or closed
// twice, a cell one row past the last row of a sheet, a string index of -1, numbers near the limit
// of a double, and two bytes that are not UTF-8.
const QByteArray kTokens[] = {"<",
                              ">",
                              "/>",
                              "\"",
                              "<row r=\"0\">",
                              "<c r=\"XFD1048577\" t=\"s\"><v>-1</v></c>",
                              "<v>99999999</v>",
                              "t=\"s\"",
                              "s=\"999\"",
                              "_x0000_",
                              "&#0;",
                              "<is><t>",
                              "</row>",
                              "r=\"A1\"",
                              "<si><rPh>",
                              "numFmtId=\"14\"",
                              "<v>1e308</v>",
                              "<v>-1e308</v>",
                              "\xff\xfe"};

// Makes 1 to 8 edits in place. Each one works on what the edits before it left, so the position is
// drawn anew from the current size.
void mutate(QByteArray &data, std::mt19937 &rng) {
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        // An earlier edit may have removed everything, and a remainder by size 0 is undefined.
        // Putting in one byte uses up this edit.
        if (data.isEmpty()) {
            data = "x";
            continue;
        }
        const qsizetype at = static_cast<qsizetype>(rng() % data.size());
        switch (rng() % 6) {
        case 0:
            data[at] = static_cast<char>(rng());
            break;
        case 1:
            data[at] = static_cast<char>(data[at] ^ (1 << (rng() % 8)));
            break;
        case 2:
            // Removes 0 to 63 bytes; a count that runs past the end stops there.
            data.remove(at, static_cast<qsizetype>(rng() % 64));
            break;
        case 3:
            data.insert(at, kTokens[rng() % std::size(kTokens)]);
            break;
        case 4:
            data.truncate(at);
            break;
        case 5: { // repeat a slice
            // Cut to what is left: at position 90 of 100 bytes, at most 10 are repeated.
            const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(rng() % 256), data.size() - at);
            data.insert(at, data.mid(at, n));
            break;
        }
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Asking for at least one seed also keeps argc - 3 above zero for the remainder in the loop.
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz_workbook OUTDIR RUNS SEED...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const long runs = std::atol(argv[2]);
    std::mt19937 rng(20261213);
    long refused = 0, read = 0;
    for (long i = 0; i < runs; ++i) {
        // With two seeds argc is 5, so runs 0, 1 and 2 take argv[3], argv[4] and argv[3] again.
        const QString seed = QString::fromLocal8Bit(argv[3 + i % (argc - 3)]);
        const QString ext = QFileInfo(seed).suffix();
        const QString path = out + QStringLiteral("/current.") + ext;
        QFile::remove(path);
        // About one .xlsx run in eight falls to the other branch, so the zip structure gets
        // damaged as well.
        if (ext == QLatin1String("xlsx") && rng() % 8) {
            test::ZipMembers members = unzipAll(seed);
            if (!members.isEmpty())
                mutate(members[rng() % members.size()].second, rng);
            test::writeZip(path, members);
        } else {
            QFile in(seed);
            in.open(QIODevice::ReadOnly);
            QByteArray data = in.readAll();
            mutate(data, rng);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(data);
        }
        // Any other exception is not caught and ends the program, with the input still in place. A
        // file counts as read only after all its rows went through.
        try {
            HeadedSheet sheet = HeadedSheet::open(path);
            sheet.readRows([](const HeadedSheet::Row &) { return true; });
            ++read;
        } catch (const WorkbookError &) {
            ++refused;
        }
    }
    std::printf("%ld runs: %ld read, %ld refused, no crash\n", runs, read, refused);
    return 0;
}
