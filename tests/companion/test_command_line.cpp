// The two programs as an installer, a script or a clinic's helper calls them:
// help for every command, the version, where the program folder is, and the
// installed desk's start to its login dialog, with only what the login needs
// loaded, and the modules it loads later.
#include "support/system_fixtures.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using qm::test::runsOnWindows;

// Runs the built programs as child processes and judges them by exit code, standard output and
// standard error. The codes follow one rule throughout: 0 for success, 1 for a call that was
// understood but could not be carried out, 2 for a call the command line refuses.
class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void everyCommandIsListedAndExplained_data();
    void everyCommandIsListedAndExplained();
    void aCallACommandCannotTakeShowsItsUsage();
    void aRefusedCallSaysWhyInChinese_data();
    void aRefusedCallSaysWhyInChinese();
    void theManualPageNamesEveryForm();
    void bothProgramsTellTheirVersion();
    void whereFollowsTheProgramFolderRule();
    void shareLetsTheGroupInAndRecordsTheFolder();
    void theDeskStartsToItsLoginDialog();
    void theDeskFindsItsModules();

  private:
    // The code stays -1 when the program does not start or does not finish in time, which matches
    // none of the codes the tests expect.
    struct Result {
        int code = -1;
        QByteArray out, err;
    };
    Result run(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = cleanEnvironment());
    Result admin(const QStringList &args, const QProcessEnvironment &env = cleanEnvironment()) {
        return run(QStringLiteral(QM_ADMIN_PATH), args, env);
    }
    // No QUENMORI_HOME, and a user's data folder of the test's own.
    static QProcessEnvironment cleanEnvironment();
    // Shared by the tests of this class. The help test checks that no Quenmori folder has appeared
    // in it, so a test that lets a program write there has to run after that one.
    QTemporaryDir dataHome_;
};

// Starts from the real environment so that search paths and the like still work, then drops the
// two variables through which a developer's own setup could change the outcome.
QProcessEnvironment CommandLineTest::cleanEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUENMORI_HOME"));
    env.remove(QStringLiteral("QUENMORI_ADMIN_PASSWORD"));
    return env;
}

CommandLineTest::Result CommandLineTest::run(const QString &program, const QStringList &args,
                                             const QProcessEnvironment &env) {
    QProcessEnvironment e = env;
    // A value already in the environment stands, which the share test uses to give its second
    // account a data folder of its own. The default is filled in here because cleanEnvironment is
    // static and cannot reach dataHome_.
    if (!e.contains(QStringLiteral("XDG_DATA_HOME")))
        e.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_.path());
    QProcess p;
    p.setProcessEnvironment(e);
    // A command that reads its input, as pinyin does, meets the end of it at once instead of
    // waiting for a keyboard.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    Result r;
    // Also false when the program could not be started. One that is still running after 60 seconds
    // is killed when p is destroyed.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void CommandLineTest::everyCommandIsListedAndExplained_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("synopsis");

    // The command doubles as the row's name. The synopsis has to match the help text to the
    // letter, since the test looks for it as a complete line.
    const auto row = [](const char *command, const char *synopsis) {
        QTest::newRow(command) << QString::fromUtf8(command) << QString::fromUtf8(synopsis);
    };
    row("init", "init [--demo] [--clinic NAME]");
    row("where", "where");
    row("share", "share --group GROUP [--folder DIR]");
    row("pinyin", "pinyin [--full] [--gbk] < lines");
    row("print-pdf", "print-pdf TEMPLATE OUT.pdf [--offset X,Y] [--scale S] [name=value ...]");
    row("rekey", "rekey");
    row("migrate", "migrate OLD.mdb");
    row("import", "import drugs|prescriptions FILE [--dry-run] [--all]");
    row("export-records", "export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]");
    row("takings", "takings --by day|month|doctor|machine [--from YYYY-MM-DD --to YYYY-MM-DD] [--xlsx OUT]");
    row("backup", "backup [DIR] [--with-archive]");
    row("restore", "restore FILE [--key-file KEYFILE]");
    row("check", "check");
    row("compact", "compact [--renumber]");
    // A command with several forms is listed here with the form its help begins with, because the
    // test compares the start of that help. The same goes for import, which also has a templates
    // form.
    row("server", "server init [--owner NAME] [--clinic NAME] [--demo]");
}

void CommandLineTest::everyCommandIsListedAndExplained() {
    QFETCH(QString, command);
    QFETCH(QString, synopsis);
    const Result overview = admin({QStringLiteral("help")});
    QCOMPARE(overview.code, 0);
    // The line breaks on both sides make this a match of a whole line, so "check" is not satisfied
    // by a longer line that begins with the same word.
    QVERIFY2(overview.out.contains(QByteArray("\n  " + synopsis.toUtf8() + '\n')), overview.out.constData());

    // "--help" anywhere after the command, and "help COMMAND", explain it and touch nothing.
    for (const QStringList &args : {QStringList{command, QStringLiteral("--help")},
                                    QStringList{command, QStringLiteral("x"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("help"), command}}) {
        const Result r = admin(args);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QByteArray("用法：quenmori-admin " + synopsis.toUtf8() + '\n')),
                 r.out.constData());
        // The usage line accounts for one line break, so a second one shows that an explanation
        // follows it.
        QVERIFY(r.out.count('\n') > 1);
    }
    // Without QUENMORI_HOME the program's folder would be Quenmori inside the data folder, so its
    // absence shows that asking for help created nothing.
    QVERIFY(!QFileInfo::exists(dataHome_.filePath(QStringLiteral("Quenmori"))));
}

void CommandLineTest::aCallACommandCannotTakeShowsItsUsage() {
    // backup takes at most one folder, so "b" is one argument too many, and the answer is the
    // usage of backup alone.
    const Result extra = admin({QStringLiteral("backup"), QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(extra.code, 2);
    QVERIFY2(extra.err.startsWith("用法：quenmori-admin backup [DIR] [--with-archive]\n"),
             extra.err.constData());
    const Result unknown = admin({QStringLiteral("bakup")});
    QCOMPARE(unknown.code, 2);
    QVERIFY(unknown.err.contains("没有“bakup”这个命令"));
    // An unknown command has no usage of its own, so the list of commands is shown; one of its
    // lines stands for the rest.
    QVERIFY(unknown.err.contains("  import templates [DIR]\n"));
    QCOMPARE(admin({}).code, 2);
}

void CommandLineTest::aRefusedCallSaysWhyInChinese_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");     // the first line, empty when the usage comes first
    QTest::addColumn<QString>("usageStart"); // the usage, of the forms the call was read against

    const QString init = QStringLiteral("用法：quenmori-admin init [--demo] [--clinic NAME]\n");
    // An empty reason means that the error output begins with the usage itself, with no line
    // before it saying what was wrong.
    const auto row = [](const char *name, std::initializer_list<const char *> args, const char *reason,
                        const QString &usage) {
        QStringList list;
        for (const char *arg : args)
            list << QString::fromUtf8(arg);
        QTest::newRow(name) << list << QString::fromUtf8(reason) << usage;
    };
    row("unknown option", {"init", "--demo", "--colour", "red"}, "没有“--colour”这个选项", init);
    row("unknown single-dash option", {"init", "-x"}, "没有“-x”这个选项", init);
    row("value missing", {"init", "--clinic"}, "选项 --clinic 后面应写出它的值", init);
    row("switch given a value", {"init", "--demo=yes"}, "选项 --demo 不带值", init);
    row("option given twice", {"takings", "--by", "day", "--by", "month"}, "选项 --by 只能给一次",
        QStringLiteral("用法：quenmori-admin takings --by "));
    // Options belong to their form: --at is for "on" only.
    row("option of another form", {"schedule-backup", "off", "--at", "21:30"}, "没有“--at”这个选项",
        QStringLiteral("用法：quenmori-admin schedule-backup off\n"));
    row("required option missing", {"cautions", "review", "--from", "2024-01-01"}, "",
        QStringLiteral(
            "用法：quenmori-admin cautions review --from YYYY-MM-DD --to YYYY-MM-DD [--xlsx OUT]\n"));
    row("half of a pair", {"export-records", "out.xlsx", "--from", "2024-01-01"}, "",
        QStringLiteral("用法：quenmori-admin export-records OUT.xlsx [--from YYYY-MM-DD --to YYYY-MM-DD]\n"));
    // "server pull" already names one form, so its usage alone is shown. In the next row "pul"
    // fits no form, and the usage lists the server forms one below the other.
    row("argument missing", {"server", "pull"}, "",
        QStringLiteral("用法：quenmori-admin server pull OUT.mdb\n"));
    row("no such subcommand", {"server", "pul"}, "",
        QStringLiteral("用法：quenmori-admin server init [--owner NAME] [--clinic NAME] [--demo]\n"
                       "      quenmori-admin server connect HOST "));
    // 2024-02-30 has the right shape but is no day of the calendar, so the date must be checked
    // and not just its pattern.
    row("not a day", {"takings", "--by", "day", "--from", "2024-02-30", "--to", "2024-03-01"}, "",
        QStringLiteral("用法：quenmori-admin takings "));
}

void CommandLineTest::aRefusedCallSaysWhyInChinese() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    QFETCH(QString, usageStart);
    QTemporaryDir home;
    // The folder is named but not created, so finding it afterwards would mean that the refused
    // call had written something.
    const QString folder = home.filePath(QStringLiteral("clinic"));
    QProcessEnvironment env = cleanEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), folder);
    const Result r = admin(args, env);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    const QString err = QString::fromUtf8(r.err);
    // For "init -x" the first line is "quenmori-admin: 没有“-x”这个选项" and the usage is what follows
    // the first line break. With no reason expected, the whole output is taken as the usage.
    const QString usage = reason.isEmpty() ? err : err.section(u'\n', 1);
    if (!reason.isEmpty())
        QCOMPARE(err.section(u'\n', 0, 0), QStringLiteral("quenmori-admin: ") + reason);
    QVERIFY2(usage.startsWith(usageStart), qPrintable(err));
    // A call that is refused touches nothing.
    QVERIFY(!QFileInfo::exists(folder));
}

// Every form the overview lists, its command words and its options, is in
// the manual page, which is written by hand beside the table of commands.
void CommandLineTest::theManualPageNamesEveryForm() {
    // The source folder comes from the environment when the test runs, unlike the program paths,
    // which are compiled in. QM_SOURCE_DIR therefore has to be set, or the page is looked for
    // under /packaging.
    QFile page(qEnvironmentVariable("QM_SOURCE_DIR") + QStringLiteral("/packaging/quenmori-admin.1"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The page's words as a reader sees them: groff's escapes and quotes gone.
    QString text = QString::fromUtf8(page.readAll());
    text.replace(QStringLiteral("\\-"), QStringLiteral("-")).remove(u'"');
    text.replace(QRegularExpression(QStringLiteral("\\f[BIRP]")), QString());
    const Result overview = admin({QStringLiteral("help")});
    for (const QString &line : QString::fromUtf8(overview.out).split(u'\n')) {
        // In the overview the forms are the lines indented by two blanks; headings and other text
        // are passed over.
        if (!line.startsWith(QStringLiteral("  ")))
            continue;
        const QStringList words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
        // "server init …": both words name the form.
        const QString form =
            words.size() > 1 && words[0] == u"server" ? words[0] + u' ' + words[1] : words[0];
        // The form must open a bold macro line of the page, so "server init" is found in a line
        // such as ".B server init" or ".BR server init". The word boundary at the end keeps a
        // short command from matching the start of a longer word.
        QVERIFY2(text.contains(QRegularExpression(
                     QStringLiteral("^\\.B\\w* ") + QRegularExpression::escape(form) + QStringLiteral("\\b"),
                     QRegularExpression::MultilineOption)),
                 qPrintable(line));
        for (const QString &word : words) {
            // Cuts an option down to its bare name: "[--demo]" loses everything from the closing
            // bracket on and then the opening one, leaving "--demo", while "[--from" just loses
            // its bracket. The name may stand anywhere in the page.
            if (word.startsWith(QStringLiteral("[--")) || word.startsWith(QStringLiteral("--")))
                QVERIFY2(text.contains(word.section(u']', 0, 0).remove(u'[')), qPrintable(line));
        }
    }
}

void CommandLineTest::bothProgramsTellTheirVersion() {
    const Result a = admin({QStringLiteral("--version")});
    QCOMPARE(a.code, 0);
    QCOMPARE(a.out, QByteArray("quenmori-admin " QM_VERSION "\n"));
    // The desk answers without a screen.
    QProcessEnvironment noScreen = cleanEnvironment();
    // With these gone there is neither a chosen platform nor a display to connect to, so the
    // answer cannot depend on opening one.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        noScreen.remove(QString::fromLatin1(name));
    const Result d = run(QStringLiteral(QM_DESK_PATH), {QStringLiteral("--version")}, noScreen);
    QCOMPARE(d.code, 0);
    QCOMPARE(d.out, QByteArray("quenmori " QM_VERSION "\n"));
}

// Takes the places in turn: QUENMORI_HOME when it is set, the program's own folder when that holds
// data.mdb, and otherwise Quenmori in the user's data folder.
void CommandLineTest::whereFollowsTheProgramFolderRule() {
    if (runsOnWindows())
        QSKIP("the user's data folder on Windows is %LOCALAPPDATA%, which no variable of the test moves");
    QTemporaryDir home;
    QProcessEnvironment withHome = cleanEnvironment();
    withHome.insert(QStringLiteral("QUENMORI_HOME"), home.path());
    QCOMPARE(admin({QStringLiteral("where")}, withHome).out, QByteArray(home.path().toUtf8() + '\n'));

    // A copy of the program elsewhere: its own folder only once it holds data.mdb.
    QTemporaryDir copy;
    const QString exe = copy.filePath(QStringLiteral("quenmori-admin"));
    QVERIFY(QFile::copy(QStringLiteral(QM_ADMIN_PATH), exe));
    // The copy is run by its own path, because the rule looks at where the running program lies.
    // Its folder has no data.mdb yet, so the answer is still the user's data folder.
    QCOMPARE(run(exe, {QStringLiteral("where")}).out,
             QByteArray(dataHome_.filePath(QStringLiteral("Quenmori")).toUtf8() + '\n'));
    QFile database(copy.filePath(QStringLiteral("data.mdb")));
    // Opening the file for writing creates it empty, and that is enough: where goes by the file
    // being there, not by what it holds.
    QVERIFY(database.open(QIODevice::WriteOnly));
    database.close();
    QCOMPARE(run(exe, {QStringLiteral("where")}).out, QByteArray(copy.path().toUtf8() + '\n'));
}

// A second account of the group finds the clinic's folder and can write its
// backups there; the first account can read them.
void CommandLineTest::shareLetsTheGroupInAndRecordsTheFolder() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("clinic"));
    // Points the record into the temporary folder, away from the system's own. The test does not
    // create etc/quenmori, so the program has to.
    const QString record = home.filePath(QStringLiteral("etc/quenmori/folder"));
    QProcessEnvironment env = cleanEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), folder);
    env.insert(QStringLiteral("QUENMORI_ADMIN_PASSWORD"), QStringLiteral("pw"));
    env.insert(QStringLiteral("QUENMORI_FOLDER_RECORD"), record);
    if (runsOnWindows())
        QSKIP("Windows shares a folder through its access lists, not a group");
    QCOMPARE(admin({QStringLiteral("init")}, env).code, 0);
    // The system's own tools tell the account's group and a file's mode.
    auto tool = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        // The result is not looked at: a tool that fails leaves an empty string, which the check
        // on the group below catches.
        p.waitForFinished();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    };
    const QString group = tool(QStringLiteral("id"), {QStringLiteral("-gn")});
    // share takes the group by name, while stat reports it by number, so both are asked for.
    const uint gid = tool(QStringLiteral("id"), {QStringLiteral("-g")}).toUInt();
    QVERIFY(!group.isEmpty());

    const Result unknown =
        admin({QStringLiteral("share"), QStringLiteral("--group"), QStringLiteral("no-such-group-qm")}, env);
    QCOMPARE(unknown.code, 1);
    QVERIFY2(QString::fromUtf8(unknown.err).contains(QStringLiteral("没有名为 no-such-group-qm 的用户组")),
             unknown.err.constData());
    // Leaving out --group is a mistake in the call and gives 2, where the unknown group above was
    // a well-formed call that failed and gave 1.
    QCOMPARE(admin({QStringLiteral("share")}, env).code, 2);

    // A folder in a place the others cannot pass through is named as such.
    QFile::setPermissions(home.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // With mode 0700 on the parent folder no other account can reach the clinic's folder, whatever
    // its own mode is, so share must fail and name the parent as the obstacle.
    const Result closed = admin({QStringLiteral("share"), QStringLiteral("--group"), group}, env);
    QCOMPARE(closed.code, 1);
    QVERIFY2(
        QString::fromUtf8(closed.out).contains(QStringLiteral("组内其他账户进不了文件夹 ") + home.path()),
        closed.out.constData());

    // Adds passage and nothing more: 0700 becomes 0711, so others can go through the folder
    // without being able to list it. That is enough for share to succeed.
    QFile::setPermissions(home.path(),
                          QFile::permissions(home.path()) | QFileDevice::ExeOther | QFileDevice::ExeGroup);
    const Result shared = admin({QStringLiteral("share"), QStringLiteral("--group"), group}, env);
    QVERIFY2(shared.code == 0, shared.out.constData());
    QVERIFY(QString::fromUtf8(shared.out).contains(QStringLiteral("已记在 ") + record));
    // stat prints a line such as "2770 1000"; the mode is read as octal and the group as a decimal
    // number. If stat prints nothing, both come out as 0 and the comparison fails.
    auto modeAndGroup = [&tool](const QString &path) {
        const QStringList fields =
            tool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a %g"), path})
                .split(QLatin1Char(' '));
        return std::pair{fields.value(0).toInt(nullptr, 8), fields.value(1).toUInt()};
    };
    // The empty name stands for the clinic's folder itself. In 02770 the leading 2 is the
    // set-group-ID bit, which makes files created in the folder take its group and not that of the
    // account writing them; 770 shuts out everyone else.
    for (const char *dir : {"", "/databackup", "/Report"})
        QCOMPARE(modeAndGroup(folder + QString::fromLatin1(dir)), std::pair(02770, gid));
    for (const char *file : {"/data.mdb", "/quenmori.ini", "/Report/xycf.rmf"})
        QCOMPARE(modeAndGroup(folder + QString::fromLatin1(file)), std::pair(0660, gid));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    QCOMPARE(recorded.readAll(), QByteArray(folder.toUtf8() + '\n'));

    // Another account: no QUENMORI_HOME, a data folder of its own; the record leads it there.
    QTemporaryDir otherData;
    // The second account is played by the environment alone: the process still runs as the same
    // user, but with no QUENMORI_HOME and another data folder, so the record is what leads it to
    // the clinic.
    QProcessEnvironment other = cleanEnvironment();
    other.insert(QStringLiteral("QUENMORI_FOLDER_RECORD"), record);
    other.insert(QStringLiteral("XDG_DATA_HOME"), otherData.path());
    QCOMPARE(admin({QStringLiteral("where")}, other).out, QByteArray(folder.toUtf8() + '\n'));
    QCOMPARE(admin({QStringLiteral("backup")}, other).code, 0);
    const QStringList backups = QDir(folder + QStringLiteral("/databackup")).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    // A backup written through the record must be open to the group as well, or the first account
    // could not read what the second one saved.
    QCOMPARE(modeAndGroup(folder + QStringLiteral("/databackup/") + backups[0]).first, 0660);
}

void CommandLineTest::theDeskStartsToItsLoginDialog() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("clinic"));
    QProcessEnvironment env = cleanEnvironment();
    env.insert(QStringLiteral("QUENMORI_HOME"), folder);
    env.insert(QStringLiteral("QUENMORI_ADMIN_PASSWORD"), QStringLiteral("pw"));
    const Result init =
        admin({QStringLiteral("init"), QStringLiteral("--clinic"), QStringLiteral("测试诊所")}, env);
    QCOMPARE(init.code, 0);
    // Everything the desk and its import window need, the shared files copied in.
    for (const char *file : {"data.mdb", "quenmori.ini", "Report/xycf.rmf", "药品导入模板/药品导入模板.xlsx",
                             "药品导入模板/处方导入模板.xlsx"})
        QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + QString::fromUtf8(file)), file);

    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With this set the desk reports on standard output that its login dialog was shown and then
    // exits, so the test needs nobody to close the dialog.
    env.insert(QStringLiteral("QUENMORI_SMOKE_TEST"), QStringLiteral("login"));
    // The dynamic loader names each library it loads.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    // The loader's messages go to standard error, which leaves standard output to the desk's own
    // line.
    const Result desk = run(QStringLiteral(QM_DESK_PATH), {}, env);
    QCOMPARE(desk.code, 0);
    QVERIFY2(desk.out.startsWith("login dialog shown: "), QByteArray(desk.out + desk.err).constData());
    if (runsOnWindows())
        QSKIP("Windows' loader has no LD_DEBUG to name the libraries it loads");
    // Must come before the checks for libraries that should be absent: if the loader had listed
    // nothing, all of those would pass without proving anything.
    QVERIFY2(desk.err.contains("libQt6Widgets"), "the loader's list of libraries is missing");
    // Only the takings window draws charts, only the print preview prints,
    // and workbooks are read and written after the login: their libraries
    // wait for them.
    for (const char *later :
         {"libQt6Charts", "libQt6PrintSupport", "libxlsxwriter", "libfreexl", "libminizip", "libpq"})
        QVERIFY2(!desk.err.contains(later), later);
}

// The counterpart of the login test: here the desk is asked to load its modules, and the output is
// compared exactly, so the module names and their order are fixed too.
void CommandLineTest::theDeskFindsItsModules() {
    QProcessEnvironment env = cleanEnvironment();
    env.insert(QStringLiteral("QUENMORI_SMOKE_TEST"), QStringLiteral("modules"));
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const Result desk = run(QStringLiteral(QM_DESK_PATH), {}, env);
    QCOMPARE(desk.out, QByteArray("libquenmori_takings.so: loaded\nlibquenmori_print_preview.so: loaded\n"));
    QCOMPARE(desk.code, 0);
    if (runsOnWindows())
        QSKIP("Windows' loader has no LD_DEBUG to name the libraries it loads");
    // The chart and print libraries, which must be absent at the login, appear once the modules
    // are loaded, so they do come in with the modules and under the names the login test looks
    // for.
    QVERIFY(desk.err.contains("libQt6Charts"));
    QVERIFY(desk.err.contains("libQt6PrintSupport"));
}

// No window is opened in this process; the desk runs in a process of its own, so a core
// application is enough here.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
