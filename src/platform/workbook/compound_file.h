#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace qm {

// A compound file whose sectors, chains or directory point outside it or
// round in a loop.
class CompoundFileDamaged : public std::runtime_error {
  public:
    CompoundFileDamaged() : std::runtime_error("damaged compound file") {}
};

// The bytes of the stream of the root storage named `name` (compared without
// regard to case) in a compound file, the container of .xls workbooks; none
// when the file holds no such stream. Every offset in the file is checked
// against its size. Throws CompoundFileDamaged.
std::optional<QByteArray> compoundFileStream(const QByteArray &file, QStringView name);

} // namespace qm
