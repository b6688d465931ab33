// quenmori-admin pinyin: lines in, initials or full pinyin out.
#include "companion/admin_commands.h"

#include <QtTest>

#include <iostream>
#include <sstream>
#include <vector>

// Runs the pinyin command inside the test process and compares what it prints byte for byte. A
// data row gives options and input bytes; runCommand lends the standard streams to string buffers
// for one call and hands back the exit code with the captured output. A refused option must show
// as code 2 with nothing printed.
class TestPinyinCommand : public QObject {
    Q_OBJECT

  private slots:
    void convertsEachLine_data();
    void convertsEachLine();
    void rejectsUnknownOption();
};

struct CommandRun {
    int exitCode;
    std::string out;
};

static CommandRun runCommand(const std::vector<std::string> &args, const std::string &input) {
    QStringList arguments;
    for (const std::string &arg : args)
        arguments << QString::fromStdString(arg);

    std::istringstream in(input);
    std::ostringstream out, err;
    // rdbuf installs the new buffer, clears the stream's state and returns the old buffer. The old
    // ones must go back before in, out and err are destroyed, or the global streams would point at
    // dead buffers.
    auto *oldIn = std::cin.rdbuf(in.rdbuf());
    auto *oldOut = std::cout.rdbuf(out.rdbuf());
    auto *oldErr = std::cerr.rdbuf(err.rdbuf());
    const int code = qm::runCommand(qm::pinyinCommand(), arguments);
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    std::cin.clear();
    return {code, out.str()};
}

void TestPinyinCommand::convertsEachLine_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("initials") << QStringList() << QByteArray("张三\n维生素C\n") << QByteArray("zs\nwssC\n");
    // A blank line stays blank, the blank inside 李 四 does not double the separator, and a last
    // line without a line break gets one.
    QTest::newRow("full") << QStringList{QStringLiteral("--full")} << QByteArray("张三\n\n李 四")
                          << QByteArray("zhang san\n\nli si\n");
    QTest::newRow("unmappable is dropped") << QStringList() << QByteArray("가a\n") << QByteArray("a\n");
    // D5C5 C8FD is 张三 in GBK; B0 followed by 1 swallows the digit.
    QTest::newRow("gbk bytes") << QStringList{QStringLiteral("--gbk")}
                               << QByteArray::fromHex("D5C5 C8FD 0A B0 31 78 0A") << QByteArray("zs\nx\n");
    // A1A1 is the full-width space in GBK: it comes out as one plain space, and the CR before the
    // line break is dropped.
    QTest::newRow("gbk full") << QStringList{QStringLiteral("--gbk"), QStringLiteral("--full")}
                              << QByteArray("\xD5\xC5\xA1\xA1\xC8\xFD\r\n") << QByteArray("zhang san\n");
}

void TestPinyinCommand::convertsEachLine() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    std::vector<std::string> args;
    for (const QString &option : options)
        args.push_back(option.toStdString());
    const CommandRun run = runCommand(args, input.toStdString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QByteArray::fromStdString(run.out), output);
}

void TestPinyinCommand::rejectsUnknownOption() {
    const CommandRun run = runCommand({"--utf16"}, "abc\n");
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, std::string());
}

QTEST_APPLESS_MAIN(TestPinyinCommand)
#include "test_pinyin_command.moc"
