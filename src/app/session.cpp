#include "app/session.h"

#include "platform/database.h"
#include "store/search_keys.h"
#include "store/source_lists_sql.h"

namespace qm {

Session::Session(Database &db, Services services, QObject *parent)
    : QObject(parent), db_(db), services_(services),
      prescriptionIndex_(std::make_unique<SearchKeys>(prescriptionListSql())) {}

Session::~Session() = default;

SearchKeys &Session::sharedIndex(const SourceListSql &statements) {
    std::unique_ptr<SearchKeys> &index = sharedIndexes_[statements.keys];
    if (!index)
        index = std::make_unique<SearchKeys>(statements);
    return *index;
}

void Session::setUser(const LoggedInUser &user) {
    user_ = user;
}

void Session::reloadOptions() {
    options_ = readOptions(db_);
}

void Session::setOptions(const Options &options) {
    options_ = options;
    emit optionsChanged(options_);
}

bool Session::allows(QWidget *parent, Permission p) {
    return checkPermission(db_, prompter(), parent, user_, p);
}

} // namespace qm
