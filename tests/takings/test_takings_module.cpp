// The takings window as the program reaches it: from a module loaded on first
// use, working on the program's own session and database, and calling back
// into the program's records browser. A module that cannot be used is told.
#include "app/session.h"
#include "platform/program_folder.h"
#include "records/ui/records_browser.h"
#include "report/report_viewer.h"
#include "support/test_database.h"
#include "support/test_services.h"
#include "takings/takings_form.h"
#include "takings/ui/takings_door.h"
#include "takings_fixture.h"
#include "ui/data_grid.h"
#include "ui/lazy_row_model.h"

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

class TestTakingsModule : public QObject {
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
            [&listed](QDialog &d) { listed = static_cast<RecordsBrowser &>(d).Ycf->rows()->rowCount(); });
        QTest::mouseClick(browser.BtnTj, Qt::LeftButton);
        QCOMPARE(s.dialogs.seen, QStringList({u("TFrmTj"), u("TFrmCf")}));
        QVERIFY2(s.prompter.shown.isEmpty(), qPrintable(s.prompter.texts().join(u(" / "))));
        // This month's doctors, none (赵五), Dr 'O' Neil, li and 王大夫, then
        // the total; the first of them has one prescription.
        QCOMPARE(groups, 5);
        QCOMPARE(listed, 1);
    }

    // The module is where the program keeps it, and only a module of this
    // version, with both its functions, is taken.
    void onlyTheRightModuleIsTaken() {
        QString problem;
        QVERIFY(QFile::exists(takingsModulePath()));
        QVERIFY(loadTakingsModule(takingsModulePath(), &problem));
        QCOMPARE(problem, QString());

        QTemporaryDir dir;
        const QString missing = dir.filePath(QLatin1String(kTakingsModuleFile));
        QVERIFY(!loadTakingsModule(missing, &problem));
        QVERIFY2(problem.contains(missing), qPrintable(problem));

        const QString text = dir.filePath(u("text.so"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
        file.close();
        QVERIFY(!loadTakingsModule(text, &problem));
        QVERIFY(!problem.isEmpty());

        // A library, but not ours: the C library has neither function.
        QVERIFY(!loadTakingsModule(u("libc.so.6"), &problem));
        QCOMPARE(problem, u("libc.so.6 不是本系统的统计模块"));
    }
};

QTEST_MAIN(TestTakingsModule)
#include "test_takings_module.moc"
