// The windows the program loads from its modules, as the program reaches
// them: the takings window working on the program's own session and database
// and calling back into its records browser, the print preview writing the
// program's report through its file chooser; a module that cannot be used is
// told.
#include "app/session.h"
#include "platform/program_module.h"
#include "records/ui/records_browser.h"
#include "report/report.h"
#include "report/report_viewer.h"
#include "report/ui/print_preview_door.h"
#include "support/controls.h"
#include "support/system_fixtures.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "takings/takings_fixture.h"
#include "takings/takings_form.h"
#include "takings/ui/takings_door.h"
#include "widgets/data_grid.h"
#include "widgets/lazy_row_model.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

QString u(const char *text) {
    return QString::fromUtf8(text);
}

class NoViewer : public ReportViewer {
  public:
    void show(QWidget *, const Report &) override {}
};

} // namespace

class TestWindowModules : public QObject {
    Q_OBJECT

  private slots:
    // From the records browser into the module's window, a tally on this
    // session's database, and a group opened back in the program's browser.
    void theWindowComesFromTheModule() {
        TestDatabase t;
        TestServices s;
        NoViewer viewer;
        s.folder = t.folder();
        s.clock.at = QDateTime(QDate(2024, 1, 10), QTime(18, 0));
        addTakingsFixture(t.db());
        t.addUser(u("009"), u("测试"), u("x"), {4});
        Session session(t.db(), s.services());
        session.setUser({u("测试"), u("009")});
        RecordsBrowser browser(session, viewer);
        int groups = -1;
        int listed = -1;
        // The window's class is the module's alone: it is reached by its
        // controls' names, as the program itself never names it.
        s.dialogs.steps.enqueue([&groups](QDialog &d) {
            d.findChild<QComboBox *>(u("CbGroup"))->setCurrentIndex(int(TakingsGrouping::Doctor));
            QTest::mouseClick(d.findChild<QPushButton *>(u("BtnTj")), Qt::LeftButton);
            auto *grid = d.findChild<QTableView *>(u("Grid"));
            groups = grid->model()->rowCount();
            emit grid->doubleClicked(grid->model()->index(0, 0));
        });
        s.dialogs.steps.enqueue(
            [&listed](QDialog &d) { listed = control<DataGrid>(d, "Ycf")->rows()->rowCount(); });
        QTest::mouseClick(control<QPushButton>(browser, "BtnTj"), Qt::LeftButton);
        QCOMPARE(s.dialogs.seen, QStringList({u("TFrmTj"), u("TFrmCf")}));
        QVERIFY2(s.prompter.shown.isEmpty(), qPrintable(s.prompter.texts().join(u(" / "))));
        // This month's doctors, none (赵五), Dr 'O' Neil, li and 王大夫, then
        // the total; the first of them has one prescription.
        QCOMPARE(groups, 5);
        QCOMPARE(listed, 1);
    }

    // The desk's preview comes from its module: the program's report is shown,
    // and saved as a PDF through the program's file chooser.
    void thePreviewComesFromItsModule() {
        TestServices s;
        QTemporaryDir dir;
        const QString templ = dir.filePath(u("xycf.rmf"));
        QFile file(templ);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[text]\nat = 0 0 100 100\ntext = {name}\n");
        file.close();
        Report report;
        QVERIFY(report.load(templ));
        report.setVariable(u("name"), u("欧阳明"));
        const QString pdf = dir.filePath(u("out.pdf"));
        s.files.answers.enqueue(pdf);
        QString seen;
        s.dialogs.steps.enqueue([&seen](QDialog &dialog) {
            seen = QString::fromLatin1(dialog.metaObject()->className());
            dialog.findChild<QAction *>(u("saveAsPdf"))->trigger();
        });
        const std::unique_ptr<ReportViewer> preview = makePrintPreview(s.prompter, s.files, &s.dialogs);
        preview->show(nullptr, report);
        QCOMPARE(seen, u("QPrintPreviewDialog"));
        QVERIFY2(s.prompter.shown.isEmpty(), qPrintable(s.prompter.texts().join(u(" / "))));
        QVERIFY(QFile(pdf).size() > 0);
    }

    // Each module is where the program keeps it, and only a module of this
    // version, with the function asked for, is taken.
    void onlyTheRightModuleIsTaken() {
        QString problem;
        for (const auto &[name, entry] : {std::pair{kTakingsModuleFile, kTakingsModuleEntry},
                                          {kPrintPreviewModuleFile, kPrintPreviewModuleEntry}}) {
            QVERIFY2(programModuleFunction(programModulePath(name), entry, &problem), qPrintable(problem));
            QCOMPARE(problem, QString());
        }
        const QString takings = programModulePath(kTakingsModuleFile);
        QVERIFY(!programModuleFunction(takings, kPrintPreviewModuleEntry, &problem));
        QCOMPARE(problem, takings + u(" 缺少 qm_show_print_preview"));

        QTemporaryDir dir;
        const QString missing = dir.filePath(QLatin1String(kTakingsModuleFile));
        QVERIFY(!programModuleFunction(missing, kTakingsModuleEntry, &problem));
        QVERIFY2(problem.contains(missing), qPrintable(problem));

        const QString text = dir.filePath(u("text.so"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
        file.close();
        QVERIFY(!programModuleFunction(text, kTakingsModuleEntry, &problem));
        QVERIFY(!problem.isEmpty());

        // A window whose module cannot be had is told over its parent.
        RecordingPrompter prompter;
        QVERIFY(!programModuleFunctionOrSay("libquenmori_none.so", kTakingsModuleEntry, prompter, nullptr,
                                            u("统计窗口")));
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY2(prompter.shown[0].text.startsWith(u("无法打开统计窗口：")) &&
                     prompter.shown[0].text.endsWith(u("\n请重新安装本系统。")),
                 qPrintable(prompter.shown[0].text));

        // A library of the system's, but not one of ours.
        const QString systemLibrary = qm::test::runsOnWindows() ? u("kernel32.dll") : u("libc.so.6");
        QVERIFY(!programModuleFunction(systemLibrary, kTakingsModuleEntry, &problem));
        QCOMPARE(problem, systemLibrary + u(" 不是本系统的模块"));
    }
};

QTEST_MAIN(TestWindowModules)
#include "test_window_modules.moc"
