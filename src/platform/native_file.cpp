/*
 * Gives NativeFile sole ownership of its handle: a move leaves the source closed, so its
 * destructor does nothing.
 */
#include "platform/native_file.h"

#include <utility>

namespace qm {

NativeFile::~NativeFile() {
    close();
}

NativeFile::NativeFile(NativeFile &&other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), existed_(other.existed_),
      error_(std::move(other.error_)) {}

NativeFile &NativeFile::operator=(NativeFile &&other) noexcept {
    if (this != &other) {
        // The handle held until now would otherwise leak.
        close();
        handle_ = std::exchange(other.handle_, kClosed);
        existed_ = other.existed_;
        error_ = std::move(other.error_);
    }
    return *this;
}

} // namespace qm
