// Opens the desk on a large database and times what the user waits for:
// the desk after login, each keystroke in the four search boxes until the
// grid has drawn its result, the re-read after a save, and peak memory.
//
//   make_desk_db /tmp/big/data.mdb && bench_desk /tmp/big/data.mdb [saves]
//
// On a database server instead (the test suite's throwaway one, see
// tests/support/test_server.sh), as the program's role:
//
//   bench_desk --server SOCKETDIR DBNAME [saves]
//
// With QM_BENCH_FILL=FILE the server database, empty, is filled from that
// file first (as the schema's owner, through COPY), so one run of
// make_desk_db serves both engines. The user is quenmori_app and the owner
// quenmori_owner unless QM_BENCH_SERVER_USER / QM_BENCH_SERVER_OWNER say.
// The administrator's password of a generated database is "bench".
#include "app/session.h"
#include "app/ui/login_dialog.h"
#include "desk/ui/desk_window.h"
#include "desk/ui/slip_panel.h"
#include "desk/ui/source_tabs.h"
#include "platform/db/database.h"
#include "platform/db/file/file_database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "platform/prompter.h"
#include "program/program.h"
#include "setup/server_copy.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include "records/ui/records_browser.h"
#include "report/report_viewer.h"

#include "bench_support.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace qm;
using namespace qm::bench;

namespace {

// Logs in as the administrator and keeps the time the password check took,
// which is not the desk's.
class LoginRunner : public DialogRunner {
  public:
    int exec(QDialog &dialog) override {
        QElapsedTimer t;
        t.start();
        if (auto *login = qobject_cast<LoginDialog *>(&dialog)) {
            login->userBox()->setCurrentIndex(0);
            login->passwordBox()->setText(QStringLiteral("bench"));
            login->login();
        }
        loginMs = t.nsecsElapsed() / 1e6;
        return QDialog::Accepted;
    }
    double loginMs = 0;
};

// A typed character as the keyboard delivers it, Chinese ones included.
void typeText(QWidget *box, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
    QApplication::sendEvent(box, &release);
}

void typeInto(SourceTabs *tabs, int tab, QLineEdit *box, DataGrid *grid, const QStringList &keys,
              Runs &runs) {
    tabs->setCurrentIndex(tab);
    box->clear();
    drawn(grid);
    std::printf("%s:\n", qPrintable(box->objectName()));
    for (const QString &key : keys) {
        Stopwatch t;
        if (key == QLatin1String("<bs>"))
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            typeText(box, key);
        drawn(grid);
        runs.add(t);
        std::printf("  %-10s -> %-12s %7d rows %8.2f ms wall %8.2f ms processor\n", qPrintable(key),
                    qPrintable(QLatin1Char('"') + box->text() + QLatin1Char('"')), grid->rows()->rowCount(),
                    t.wallMs(), t.cpuMs());
    }
}

class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool onServer = argc > 1 && !std::strcmp(argv[1], "--server");
    if (argc < 2 || (onServer && argc < 4)) {
        std::fprintf(stderr, "usage: bench_desk <data.mdb> [saves]\n"
                             "       bench_desk --server SOCKETDIR DBNAME [saves]\n");
        return 2;
    }
    const int savesArg = onServer ? 4 : 2;
    std::printf("peak memory before opening: %.1f MB\n", peakKb() / 1024.0);

    PrintingPrompter prompter;
    BenchClock clock;
    LoginRunner dialogs;
    QTemporaryDir work;
    const ProgramFolder folder(work.path());
    Services services{&prompter, &clock, nullptr, &dialogs, nullptr, &folder};
    std::unique_ptr<Database> opened;
    if (onServer) {
        ServerTarget target;
        target.host = QString::fromLocal8Bit(argv[2]);
        target.dbname = QString::fromLocal8Bit(argv[3]);
        const auto role = [](const char *variable, const char *fallback) {
            const QString value = qEnvironmentVariable(variable);
            return value.isEmpty() ? QString::fromLatin1(fallback) : value;
        };
        target.user = role("QM_BENCH_SERVER_USER", "quenmori_app");
        const QString fill = qEnvironmentVariable("QM_BENCH_FILL");
        if (!fill.isEmpty()) {
            try {
                FileDatabase file(fill, QStringLiteral("qmt_ezc"));
                file.open();
                ServerTarget ownerTarget = target;
                ownerTarget.user = role("QM_BENCH_SERVER_OWNER", "quenmori_owner");
                ServerDatabase owner(ownerTarget);
                owner.openUnchecked();
                Stopwatch s;
                const CopySummary summary = pushToServer(file, owner, target.user);
                std::printf("filled the server database: %lld rows in %.1f s\n",
                            static_cast<long long>(summary.rows), s.wallMs() / 1e3);
            } catch (const DbError &e) {
                std::fprintf(stderr, "bench_desk: %s\n", qPrintable(e.message()));
                return 1;
            }
        }
        opened = std::make_unique<ServerDatabase>(target);
    } else {
        // The run saves a row; it works on a copy so the figures repeat.
        const QString copy = work.filePath(QStringLiteral("data.mdb"));
        if (!QFile::copy(QString::fromLocal8Bit(argv[1]), copy)) {
            std::fprintf(stderr, "cannot copy %s\n", argv[1]);
            return 1;
        }
        flushToDisk(copy);
        opened = std::make_unique<FileDatabase>(copy, QStringLiteral("qmt_ezc"));
    }
    Database &db = *opened;

    QElapsedTimer t;
    t.start();
    db.open();
    std::printf("open the database:            %8.2f ms\n", ms(t));

    t.restart();
    Stopwatch loginClock;
    Session session(db, services);
    qm::Program program(session);
    qm::DeskWindow &desk = program.desk();
    const double built = ms(t);
    if (!program.start()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    desk.resize(1280, 900);
    desk.show();
    SourceTabs *tabs = desk.sourceTabs();
    drawn(control<DataGrid>(*tabs, "Ypb"));
    const double total = ms(t);
    std::printf("build the desk window:        %8.2f ms\n", built);
    std::printf("password check (login):       %8.2f ms\n", dialogs.loginMs);
    std::printf("desk after login (lists read and drawn): %8.2f ms wall (%.2f ms processor with the login)\n",
                total - dialogs.loginMs, loginClock.cpuMs());
    std::printf("  rows listed: %d drugs, %d formulas\n", control<DataGrid>(*tabs, "Ypb")->rows()->rowCount(),
                control<DataGrid>(*tabs, "Yfb2")->rows()->rowCount());
    (void)QTest::qWaitFor([tabs] { return !tabs->isWaitingForRows(); }, 60000);
    drawn(control<DataGrid>(*tabs, "YF1"));
    std::printf("earlier prescriptions read in the background and drawn: %8.2f ms after login (%d rows)\n",
                ms(t) - dialogs.loginMs, control<DataGrid>(*tabs, "YF1")->rows()->rowCount());

    Runs keystrokes;
    typeInto(tabs, 0, control<QLineEdit>(*tabs, "Edt1"), control<DataGrid>(*tabs, "Ypb"),
             {QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("x"), QStringLiteral("<bs>"),
              QStringLiteral("<bs>"), QStringLiteral("<bs>"), QStringLiteral("阿"), QStringLiteral("q")},
             keystrokes);
    typeInto(tabs, 1, control<QLineEdit>(*tabs, "Edt2"), control<DataGrid>(*tabs, "Yfb2"),
             {QStringLiteral("h"), QStringLiteral("q"), QStringLiteral("<bs>"), QStringLiteral("<bs>")},
             keystrokes);
    typeInto(tabs, 2, control<QLineEdit>(*tabs, "Edt3"), control<DataGrid>(*tabs, "YF1"),
             {QStringLiteral("w"), QStringLiteral("z"), QStringLiteral("<bs>"), QStringLiteral("<bs>"),
              QStringLiteral("王"), QStringLiteral("伟"), QStringLiteral("q"), QStringLiteral("<bs>"),
              QStringLiteral("<bs>"), QStringLiteral("<bs>"), QStringLiteral("女")},
             keystrokes);
    control<QLineEdit>(*tabs, "Edt3")->clear();
    typeInto(tabs, 2, control<QLineEdit>(*tabs, "EdtDh"), control<DataGrid>(*tabs, "YF1"),
             {QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("5"),
              QStringLiteral("x"), QStringLiteral("<bs>"), QStringLiteral("<bs>"), QStringLiteral("<bs>"),
              QStringLiteral("<bs>"), QStringLiteral("<bs>")},
             keystrokes);
    keystrokes.print("keystroke to list drawn (every box)");

    // Save slips as the user does: the row is stored, the earlier
    // prescriptions are listed again and the question "continue?" is
    // answered Yes, which opens the next blank slip.
    const int saves = argc > savesArg ? std::max(1, QString::fromLocal8Bit(argv[savesArg]).toInt()) : 9;
    SlipPanel *slip = desk.slip();
    desk.newSlip();
    Runs saved;
    for (int i = 0; i < saves; ++i) {
        control<QLineEdit>(*slip, "name1")->setText(QStringLiteral("新病人%1").arg(i));
        control<QLineEdit>(*slip, "Old")->setText(QStringLiteral("35"));
        control<QLineEdit>(*slip, "Tel1")->setText(QStringLiteral("13900000000"));
        control<QLineEdit>(*slip, "zd")->setText(QStringLiteral("上呼吸道感染"));
        control<QTextEdit>(*slip, "Memo1")
            ->setPlainText(QStringLiteral("阿莫西林胶囊  0.25g*24粒\n    用法:口服 0.5g tid"));
        control<QLineEdit>(*slip, "Price")->setText(QStringLiteral("12.5"));
        Stopwatch s;
        desk.saveSlip();
        drawn(control<DataGrid>(*tabs, "YF1"));
        saved.add(s);
        std::printf("  save %d: %7.1f ms wall, %7.1f ms processor (%d rows, row %d current)\n", i + 1,
                    s.wallMs(), s.cpuMs(), control<DataGrid>(*tabs, "YF1")->rows()->rowCount(),
                    control<DataGrid>(*tabs, "YF1")->currentIndex().row());
    }
    saved.print("save a prescription (stored, list re-read and drawn)");
    // The same two steps apart: the row stored (and flushed to disk), then the
    // list taking it.
    Runs stored, listed;
    for (int i = 0; i < saves; ++i) {
        Stopwatch s;
        db.exec(QStringLiteral("insert into cfb (姓名, 日期, 收费) values ('计时', '2026-01-01', 125000)"));
        stored.add(s);
        s.start();
        tabs->listPrescriptions();
        drawn(control<DataGrid>(*tabs, "YF1"));
        listed.add(s);
    }
    stored.print("  a row stored alone");
    listed.print("  the list taking it, drawn");
    // A change elsewhere means every text is read again.
    db.exec(QStringLiteral("update cfb set 电话 = '13900000001' where 姓名 like '新病人%'"));
    Stopwatch edited;
    tabs->listPrescriptions();
    drawn(control<DataGrid>(*tabs, "YF1"));
    std::printf("list all prescriptions after an edit:     %8.2f ms wall, %8.2f ms processor\n",
                edited.wallMs(), edited.cpuMs());

    // Scroll to the end and back, as a user dragging the scroll bar would.
    t.restart();
    for (int step = 0; step <= 20; ++step) {
        control<DataGrid>(*tabs, "YF1")
            ->scrollTo(control<DataGrid>(*tabs, "YF1")
                           ->rows()
                           ->index(control<DataGrid>(*tabs, "YF1")->rows()->rowCount() * step / 20, 0));
        drawn(control<DataGrid>(*tabs, "YF1"));
    }
    std::printf("drag the prescriptions' scroll bar (21 screens): %8.2f ms\n", ms(t));

    std::printf("peak memory: %.1f MB\n", peakKb() / 1024.0);

    // The records browser beside the desk shares its index of prescriptions.
    NoViewer viewer;
    t.restart();
    {
        RecordsBrowser browser(session, viewer);
        browser.show();
        drawn(control<DataGrid>(browser, "Ycf"));
        std::printf("records browser opened from the desk: %8.2f ms [%s]\n", ms(t),
                    qPrintable(control<QLabel>(browser, "countPanel")->text()));
        std::printf("peak memory with the records browser open: %.1f MB\n", peakKb() / 1024.0);
    }
    return 0;
}
