#pragma once

#include "app/login_users.h"
#include "app/permission_check.h"
#include "platform/services.h"
#include "store/options.h"

#include <QObject>

#include <memory>

class QTimer;

namespace qm {

class Database;
class ProgramFolder;
class PrescriptionIndex;
struct SourceListSql;

// What every window works with, handed to it whole: the database, the outside
// services, the program folder, the logged-in user, the options row and the
// permission check, and the index of prescriptions that the desk's earlier
// prescriptions and the records browser share. Windows keep no copies of their own; a change of the
// options or a database replaced under the program is announced here.
class Session : public QObject, public PermissionGate {
    Q_OBJECT
  public:
    Session(Database &db, Services services, QObject *parent = nullptr);
    ~Session() override;

    Database &db() const { return db_; }
    const Services &services() const { return services_; }
    Prompter &prompter() const { return *services_.prompter; }
    Clock &clock() const { return *services_.clock; }
    const ProgramFolder &folder() const { return *services_.folder; }
    // The index of cfb (see prescriptionListSql()), read when first listed.
    PrescriptionIndex &prescriptionIndex() const { return *prescriptionIndex_; }

    // The user who logged in (Op and Bm), kept for the life of the program.
    const LoggedInUser &user() const { return user_; }
    void setUser(const LoggedInUser &user);

    const Options &options() const { return options_; }
    // Reads the options row again. Throws DbError.
    void reloadOptions();
    // Takes new options (the settings dialog has stored them) and tells the windows.
    void setOptions(const Options &options);

    // The logged-in user's check, read afresh at every call.
    bool allows(QWidget *parent, Permission p) override;

    // Announced after the database file was replaced or its keys renumbered
    // (restore, compaction): every cache of rows must be read again.
    void announceDatabaseReplaced() { emit databaseReplaced(); }

    // Other computers on the same database server: what they wrote is read
    // once this is started (after login) on a connection of its own in
    // another thread, and taken here as soon as it is in. The options row is read again
    // when they changed it; the windows hear of the rest (othersWrote) and
    // bring their lists up to date. Nothing happens on a file. Of the options
    // another computer stored only the clinic name is taken at once; the
    // desk's own fields keep theirs until the next start (othersChangedOptions).
    void followOtherComputers();
    // One look, as the timer takes it.
    void lookForOthersWrites();

  signals:
    // This computer's settings dialog stored new options: the desk shows them.
    void optionsChanged(const Options &options);
    // Another computer stored these options (this computer's own machine
    // number kept); the session's own stay as they were but the clinic name.
    void othersChangedOptions(const Options &stored);
    void databaseReplaced();
    // Other computers wrote rows of these tables (lower case), or of any
    // table when `everything`.
    void othersWrote(const QStringList &tables, bool everything);

  private:
    // Every write through the database is logged as this user's, on this computer.
    void tellDatabaseWhoWrites();

    Database &db_;
    Services services_;
    LoggedInUser user_;
    Options options_;
    std::unique_ptr<PrescriptionIndex> prescriptionIndex_;
    QTimer *othersWatch_ = nullptr;
};

} // namespace qm
