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
    buffer_.resize(std::max<size_t>(size_ * 2048, 1 << 20));
    return true;
}

void RecordStream::OpenBytes(std::string_view bytes) {
    data_ = bytes;
}

// Moves what is left to the front and reads more behind it; false at the end.
bool RecordStream::Fill() {
    if (!file_) return false;
    size_t have = data_.size();
    if (have > 0) std::memmove(buffer_.data(), data_.data(), have); // data_ may be null when empty
    size_t got = std::fread(buffer_.data() + have, 1, buffer_.size() - have, file_);
    if (got == 0 && std::ferror(file_)) error_ = std::strerror(errno);
    data_ = std::string_view(buffer_.data(), have + got);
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
