#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

struct pg_conn;

namespace qm {

class Database;

// Rows streamed into one table of a server database with COPY … FROM STDIN in
// its text format: many times quicker than a statement a row. Values are
// given field by field, a row ended by endRow(). Until finish() the
// connection takes no other statement. A copy dropped unfinished is cancelled,
// which fails the transaction it ran in. Throws DbError with the server's words.
class ServerCopyIn {
  public:
    // Column names as our statements write them (unquoted).
    ServerCopyIn(Database &db, const QString &table, const QStringList &columns);
    ~ServerCopyIn();
    ServerCopyIn(const ServerCopyIn &) = delete;
    ServerCopyIn &operator=(const ServerCopyIn &) = delete;

    void addNull();
    // UTF-8 text as stored; a null data pointer is a null value.
    void addText(QByteArrayView utf8);
    void addInteger(qint64 value);
    void endRow();
    // Sends the rest and ends the copy; gives the number of rows the server took.
    qint64 finish();

  private:
    void beginField();
    void flush();

    pg_conn *conn_ = nullptr;
    QByteArray buffer_;
    bool rowStarted_ = false;
    bool open_ = false;
};

// Appends a value escaped as the text format of COPY wants it: backslash,
// tab, newline and carriage return written as backslash sequences.
void appendCopyText(QByteArray &out, QByteArrayView utf8);

} // namespace qm
