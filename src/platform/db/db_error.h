#pragma once

#include <QString>

#include <stdexcept>

namespace qm {

// What kind of failure an engine reported, the same for both engines, so a
// caller tells a busy or refused write apart without knowing which engine runs.
enum class DbErrorKind {
    Other,
    // Another program holds the file, or another computer the rows, longer
    // than the busy timeout.
    Busy,
    // The current user may not write (the file's mode, the server's rights).
    Denied,
    // A key or check of the table refused the write.
    Constraint,
    Full,
    Corrupt,
    // Not one of our databases, or not with this key.
    NotADatabase,
    // The file is missing or unreadable, or the server could not be reached.
    CantOpen,
    // A read or write of the disk (or the network under it) failed.
    InputOutput,
    // The server connection went away; what was not committed is not kept.
    LostConnection,
};

// For a message box: what a kind of failure means and what to do, in Chinese.
QString explanationOf(DbErrorKind kind);

// A failure reported by the database engine, carrying the engine's own words
// and the kind of failure.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const QString &message, DbErrorKind kind = DbErrorKind::Other);
    QString message() const { return message_; }
    DbErrorKind kind() const { return kind_; }
    bool isBusy() const { return kind_ == DbErrorKind::Busy; }
    // What happened and what to do, in Chinese, with the engine's own words
    // on a second line for whoever supports the clinic. Texts of our own
    // (opening in Chinese) stand as they are.
    QString explained() const;

  private:
    QString message_;
    DbErrorKind kind_ = DbErrorKind::Other;
};

} // namespace qm
