// Records are handed out from a buffer of many of them; a record cut by the end of a piece
// is moved to the front before the next piece is read behind it.
#include "formats/recordstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace ktool {

RecordStream::~RecordStream() {
    if (file_) std::fclose(file_);
}

bool RecordStream::Open(int fd, std::string& error) {
    file_ = fdopen(fd, "rb");
    if (!file_) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    // Pieces of 128 KiB: a piece read is still in the processor's cache when its records are
    // read, and the buffer's pages are few to fault in. Its bytes are left unset: each piece
    // is read over them.
    room_ = std::max<size_t>(size_ * 2048, 1 << 17);
    buffer_ = std::make_unique_for_overwrite<char[]>(room_);
    return true;
}

void RecordStream::OpenBytes(std::string_view bytes) {
    data_ = bytes;
}

// Moves what is left to the front and reads more behind it; false at the end.
bool RecordStream::Fill() {
    if (!file_) return false;
    size_t have = data_.size();
    if (have > 0) std::memmove(buffer_.get(), data_.data(), have); // data_ may be null when empty
    size_t got = std::fread(buffer_.get() + have, 1, room_ - have, file_);
    if (got == 0 && std::ferror(file_)) error_ = std::strerror(errno);
    data_ = std::string_view(buffer_.get(), have + got);
    return got > 0;
}

const uint8_t* RecordStream::Refilled() {
    while (data_.size() < size_ && Fill()) {
    }
    if (data_.size() < size_) {
        tail_ = data_.size();
        return nullptr;
    }
    const uint8_t* r = reinterpret_cast<const uint8_t*>(data_.data());
    data_.remove_prefix(size_);
    return r;
}

} // namespace ktool
