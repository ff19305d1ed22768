// A file of fixed-size records read in large pieces, one record at a time: how the tool reads
// the logs, so that it never holds more than one piece of a log (in the tool's namespace).
// Formats room: shared by the program and the tool; it includes nothing of either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace ktool {

class RecordStream {
  public:
    RecordStream(size_t recordSize) : size_(recordSize) {}
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    // Reads from fd, a file open for reading, which the stream then owns; false and the
    // reason when it cannot (fd is closed then).
    bool Open(int fd, std::string& error);
    void OpenBytes(std::string_view bytes); // the records of bytes in memory
    // The next whole record, or null at the end (or after a read error: see Error).
    const uint8_t* Next() {
        if (data_.size() < size_) return Refilled();
        const uint8_t* r = reinterpret_cast<const uint8_t*>(data_.data());
        data_.remove_prefix(size_);
        return r;
    }
    size_t TailBytes() const { return tail_; } // a partial record at the end
    const std::string& Error() const { return error_; }

  private:
    bool Fill();
    const uint8_t* Refilled(); // Next where the buffer holds no whole record
    size_t size_;
    FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    size_t room_ = 0;
    std::string_view data_; // what is left to hand out
    size_t tail_ = 0;
    std::string error_;
};

} // namespace ktool
