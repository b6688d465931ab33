// A desk that only follows the others while the network goes silent under
// it: it reads the prescription index, follows another computer's saves (one
// every 100 ms, over a connection of the writer's own that the cut does not
// touch), and counts how long its window's thread was held; halfway through
// the cut it saves a slip itself, as a user would.
//
//   QUENMORI_HOME=FOLDER drill_follow MODE SECONDS SAVE_AT WRITER_PORT
//
// MODE "window" looks at others' writes on the window's own connection, as
// the desk did before; "background" lets a follower thread read them.
// SAVE_AT: seconds into the run of the desk's own save. WRITER_PORT: the
// server's port without the cut in between. Prints the window's longest
// hold, how many holds were longer than a second, the save's time and what
// it said, and how many looks at others' writes brought something.
#include "app/database_key.h"
#include "app/session.h"
#include "platform/db/database.h"
#include "platform/db/server/server_database.h"
#include "platform/db/server_target.h"
#include "platform/program_folder.h"
#include "store/prescription_index.h"
#include "store/prescriptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace qm;

namespace {

PrescriptionRow visit(const QString &name) {
    PrescriptionRow p;
    p.name = name;
    p.initials = QStringLiteral("yl");
    p.sex = QStringLiteral("女");
    p.date = QStringLiteral("2027-01-04");
    p.fee = Money(333000);
    p.prescription = QStringLiteral("甘草 10g");
    return p;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: drill_follow window|background SECONDS SAVE_AT WRITER_PORT\n");
        return 2;
    }
    const bool background = qstrcmp(argv[1], "background") == 0;
    const int seconds = QByteArray(argv[2]).toInt(), saveAt = QByteArray(argv[3]).toInt();
    const ProgramFolder folder = ProgramFolder::fromEnvironment();
    setServerSilenceLimitMs(15000); // as the desk sets it
    std::unique_ptr<Database> db = connectConfiguredDatabase(folder);
    db->open();
    ServerTarget writerTarget = *db->serverTarget();
    writerTarget.port = QString::fromLatin1(argv[4]);

    Session session(*db, Services{});
    PrescriptionIndex &index = session.prescriptionIndex();
    index.refresh(*db);
    int brought = 0;
    QObject::connect(&session, &Session::othersWrote, &app, [&] {
        ++brought;
        try {
            index.refresh(*db);
        } catch (const DbError &) {
        }
    });
    QTimer look;
    if (background) {
        session.followOtherComputers();
    } else {
        QObject::connect(&look, &QTimer::timeout, &session, &Session::lookForOthersWrites);
        look.start(500);
    }

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        ServerDatabase other(writerTarget);
        for (int i = 0; writing; ++i) {
            try {
                insertPrescription(other, visit(QStringLiteral("别处%1").arg(i)));
            } catch (const DbError &) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // A tick every 20 ms: anything later is the window held.
    QElapsedTimer run, sinceTick;
    run.start();
    sinceTick.start();
    qint64 longest = 0;
    int holds = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        const qint64 held = sinceTick.restart() - 20;
        longest = std::max(longest, held);
        if (held > 1000)
            ++holds;
        if (run.elapsed() > qint64(seconds) * 1000)
            app.quit();
    });
    tick.start(20);
    QTimer::singleShot(saveAt * 1000, &app, [&] {
        QElapsedTimer save;
        save.start();
        QString said = QStringLiteral("saved");
        try {
            insertPrescription(*db, visit(QStringLiteral("本机")));
        } catch (const DbError &e) {
            said = e.message().section(u'\n', 0, 0);
        }
        std::printf("%s: the save took %.1f s: %s\n", argv[1], save.elapsed() / 1000.0, qPrintable(said));
        std::fflush(stdout);
        sinceTick.restart();
    });
    app.exec();
    writing = false;
    writer.join();
    std::printf(
        "%s: window held at most %.1f s; %d holds over 1 s; %d looks brought writes; index %zu rows\n",
        argv[1], longest / 1000.0, holds, brought, index.ids().size());
    return 0;
}
