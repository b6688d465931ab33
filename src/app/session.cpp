#include "app/session.h"

#include "app/ini_file.h"
#include "platform/db/database.h"
#include "platform/program_folder.h"
#include "store/prescription_index.h"
#include "store/source_lists_sql.h"

#include <QSysInfo>
#include <QTimer>

namespace qm {

Session::Session(Database &db, Services services, QObject *parent)
    : QObject(parent), db_(db), services_(services),
      prescriptionIndex_(std::make_unique<PrescriptionIndex>(prescriptionListSql())) {}

Session::~Session() {
    // The follower tells this object; it stops before the object goes.
    db_.stopFollowingOthers();
}

namespace {

// Computers sharing one database each keep their own machine number: this
// computer's quenmori.ini names it ([database] machine-number), else the
// options row does, as on a computer of its own.
Options withOwnMachineNumber(Options options, const ProgramFolder *folder) {
    if (folder) {
        if (const std::optional<QString> own =
                IniFile::of(*folder).databaseEntry(QStringLiteral("machine-number")))
            options.machineNo = *own;
    }
    return options;
}

} // namespace

void Session::followOtherComputers() {
    if (othersWatch_ || !db_.othersWritesArrive())
        return;
    othersWatch_ = new QTimer(this);
    othersWatch_->setInterval(500);
    connect(othersWatch_, &QTimer::timeout, this, &Session::lookForOthersWrites);
    othersWatch_->start();
    // The server's log is read on a connection of its own in another
    // thread, which says when there is something to take: the window never
    // waits on the network to follow the others. The timer still makes the
    // window's own connection again after a loss, without waiting.
    db_.followOthersInBackground(
        [this] { QMetaObject::invokeMethod(this, &Session::lookForOthersWrites, Qt::QueuedConnection); });
}

void Session::lookForOthersWrites() {
    const Database::OthersWrites writes = db_.takeOthersWrites();
    if (!writes.any())
        return;
    if (writes.everything || writes.tables.contains(QStringLiteral("tboption"))) {
        try {
            // Another computer's settings never reach this desk's fields
            // (title, machine number, doctor, template): a slip being written
            // keeps what this computer gave it. They take effect at the next start.
            const Options stored = withOwnMachineNumber(readOptions(db_), services_.folder);
            options_.clinicName = stored.clinicName;
            emit othersChangedOptions(stored);
        } catch (const DbError &) {
            // the options in hand stay; the next statement says what failed
        }
    }
    emit othersWrote(writes.tables, writes.everything);
}

void Session::setUser(const LoggedInUser &user) {
    user_ = user;
    tellDatabaseWhoWrites();
}

void Session::tellDatabaseWhoWrites() {
    db_.setActor(
        {user_.number, user_.name, options_.machineNo, QSysInfo::machineHostName(), services_.clock});
}

void Session::reloadOptions() {
    options_ = withOwnMachineNumber(readOptions(db_), services_.folder);
    tellDatabaseWhoWrites();
}

void Session::setOptions(const Options &options) {
    options_ = withOwnMachineNumber(options, services_.folder);
    tellDatabaseWhoWrites();
    emit optionsChanged(options_);
}

bool Session::allows(QWidget *parent, Permission p) {
    return checkPermission(db_, prompter(), parent, user_, p);
}

} // namespace qm
