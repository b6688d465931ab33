#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <algorithm>
#include <cstddef>

namespace qm {

// UTF-16 texts end to end in pages of their own, filled straight from UTF-8
// without a string per value (the keys of an index of a million rows).
class TextArena {
  public:
    TextArena() = default;
    ~TextArena();
    TextArena(TextArena &&other) noexcept;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;
    TextArena &operator=(TextArena &&other) noexcept;
    qint32 size() const { return qint32(size_); }
    QStringView view() const { return {data_, size_}; }
    char16_t *data() { return data_; }
    // Appends the text; gives the number of UTF-16 units written.
    qint32 appendUtf8(QByteArrayView text);
    void append(QStringView text);
    void reserve(qsizetype units);
    // Forgets the texts from `units` on.
    void truncate(qsizetype units) { size_ = std::min(size_, units); }

  private:
    char16_t *data_ = nullptr;
    std::size_t bytes_ = 0;
    qsizetype size_ = 0;
};

} // namespace qm
