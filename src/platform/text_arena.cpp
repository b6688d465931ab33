#include "platform/text_arena.h"

#include "platform/mapped_memory.h"

#include <QStringDecoder>

#include <cstring>
#include <new>
#include <utility>

namespace qm {

// Millions of keys fill tens of megabytes. The arena lives in pages of its
// own, grown by remapping them rather than copying, and taken in large pages
// where the system offers them: at a million rows the copies and the page
// faults of an ordinary growing buffer cost more than the reading itself.
TextArena::~TextArena() {
    if (data_)
        unmapPages(data_, bytes_);
}

TextArena::TextArena(TextArena &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)),
      size_(std::exchange(other.size_, 0)) {}

TextArena &TextArena::operator=(TextArena &&other) noexcept {
    if (this != &other) {
        if (data_)
            unmapPages(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void TextArena::reserve(qsizetype units) {
    const std::size_t needed = std::size_t(units) * sizeof(char16_t);
    if (needed <= bytes_)
        return;
    constexpr std::size_t kPage = 64 * 1024;
    std::size_t bytes = std::max(needed, bytes_ * 2);
    bytes = (bytes + kPage - 1) / kPage * kPage;
    void *block = data_ ? growPages(data_, bytes_, bytes) : mapPages(bytes);
    if (!block)
        throw std::bad_alloc();
    data_ = static_cast<char16_t *>(block);
    bytes_ = bytes;
}

void TextArena::append(QStringView text) {
    if (text.isEmpty())
        return;
    reserve(size_ + text.size());
    std::memcpy(data_ + size_, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    size_ += text.size();
}

// UTF-8 never takes fewer bytes than UTF-16 takes units, so the bytes' count
// is room enough. Most keys are Latin letters and digits: copied unit by unit.
qint32 TextArena::appendUtf8(QByteArrayView text) {
    reserve(size_ + text.size());
    char16_t *out = data_ + size_;
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && in[i] < 0x80) {
        out[i] = in[i];
        ++i;
    }
    qsizetype written = i;
    if (i < n) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QChar *end = utf8.appendToBuffer(reinterpret_cast<QChar *>(out + i), text.sliced(i));
        written = end - reinterpret_cast<QChar *>(out);
    }
    size_ += written;
    return qint32(written);
}

} // namespace qm
