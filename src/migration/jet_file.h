#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

// A Jet file that cannot be read: not a Jet 4 database, truncated, damaged, or
// a value that does not fit its column. The message names the table and row.
class MigrationError : public std::runtime_error {
  public:
    explicit MigrationError(const QString &message);
    QString message() const { return message_; }

  private:
    QString message_;
};

// Whether this build reads Jet files at all: a Windows build made where no
// mdbtools source could be had has no reader, and refuses every old file.
bool jetFilesCanBeRead();

// The kinds of stored values a Jet column can hold, as far as the old
// program's tables use them.
enum class JetType { Bool, Byte, Int, Long, Money, Float, Double, DateTime, Text, Memo, Other };

struct JetColumn {
    QString name;
    JetType type = JetType::Other;
    int maxChars = 0; // Text: the declared width in characters
};

class JetTable;

// An old Access 2000-2003 (Jet 4) database opened read-only through libmdb;
// a database password on the file does not hinder reading.
class JetFile {
  public:
    // Throws MigrationError for a missing, non-Jet, Jet 3, newer or truncated file.
    explicit JetFile(const QString &path);
    ~JetFile();
    JetFile(const JetFile &) = delete;
    JetFile &operator=(const JetFile &) = delete;

    QStringList tableNames() const;
    // The user table of that name, compared without regard to case; nothing
    // when the file has none.
    std::unique_ptr<JetTable> openTable(const QString &name);

    struct Handle;

  private:
    std::unique_ptr<Handle> handle_;
};

// One table read from the first row to the last. Values of the current row are
// read by column index; row numbers count from 1 in stored order.
class JetTable {
  public:
    ~JetTable();
    JetTable(const JetTable &) = delete;
    JetTable &operator=(const JetTable &) = delete;

    const QString &name() const { return name_; }
    const std::vector<JetColumn> &columns() const { return columns_; }
    int columnIndex(const QString &name) const; // -1 when missing
    // The row count the file keeps in the table's definition.
    qint64 storedRowCount() const;

    // Moves to the next row; false after the last.
    bool next();
    qint64 rowNumber() const { return rowNumber_; }

    bool isNull(int column) const;
    // Text, memo and numbers as text; dates as "YYYY-MM-DD HH:MM:SS" parts.
    QString text(int column) const;
    // Whole numbers (byte, integer, long) and Yes/No as 0/1.
    std::optional<qint64> integer(int column) const;
    // A currency value as whole 1/10000 units, exactly as stored.
    std::optional<qint64> money(int column) const;
    // A date/time value as {"YYYY-MM-DD", "HH:MM:SS"}.
    std::optional<std::pair<QString, QString>> dateTime(int column) const;

    struct State;

  private:
    friend class JetFile;
    JetTable(QString name, std::unique_ptr<State> state);
    const unsigned char *fieldBytes(int column, int size) const;

    QString name_;
    std::vector<JetColumn> columns_;
    std::unique_ptr<State> state_;
    qint64 rowNumber_ = 0;
};

} // namespace qm
