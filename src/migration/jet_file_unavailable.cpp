// The Jet reader of a build made without mdbtools (a Windows build whose
// machine had no mdbtools source): every old database is refused with the
// reason, and everything else of the program works as usual.
#include "migration/jet_file.h"

#include <utility>

namespace qm {

MigrationError::MigrationError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message) {}

bool jetFilesCanBeRead() {
    return false;
}

struct JetFile::Handle {};
struct JetTable::State {};

JetFile::JetFile(const QString &path) {
    throw MigrationError(QStringLiteral("本版本构建时没有旧数据库的读取器（mdbtools），不能读取 %1。"
                                        "请用带有迁移功能的版本迁移旧程序的数据库。")
                             .arg(path));
}

JetFile::~JetFile() = default;

QStringList JetFile::tableNames() const {
    return {};
}

std::unique_ptr<JetTable> JetFile::openTable(const QString &) {
    return nullptr;
}

JetTable::JetTable(QString name, std::unique_ptr<State> state)
    : name_(std::move(name)), state_(std::move(state)) {}

JetTable::~JetTable() = default;

int JetTable::columnIndex(const QString &) const {
    return -1;
}

qint64 JetTable::storedRowCount() const {
    return 0;
}

bool JetTable::next() {
    return false;
}

bool JetTable::isNull(int) const {
    return true;
}

const unsigned char *JetTable::fieldBytes(int, int) const {
    return nullptr;
}

QString JetTable::text(int) const {
    return {};
}

std::optional<qint64> JetTable::integer(int) const {
    return std::nullopt;
}

std::optional<qint64> JetTable::money(int) const {
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> JetTable::dateTime(int) const {
    return std::nullopt;
}

} // namespace qm
