// Answers records are 512 bytes with a checksum each, so a damaged one is stepped over to the
// next; a partial last record (a write cut short) is left for the program's next append.
#include "answers.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "files.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

// Damaged records named one by one; past these, only their number.
constexpr long long MaxDamageLines = 20;

DateTime FromStamp(const AnswerStamp& s) {
    return {LoadLe16(s.year), s.month, s.day, s.hour, s.minute, s.second};
}

AnswerStamp ToStamp(const DateTime& d) {
    return {{uint8_t(d.year), uint8_t(d.year >> 8)},
            uint8_t(d.month),
            uint8_t(d.day),
            uint8_t(d.hour),
            uint8_t(d.minute),
            uint8_t(d.second),
            0};
}

std::string Two(int n) {
    return {char('0' + n / 10 % 10), char('0' + n % 10)};
}

template <int N> void SetText(CountedStr<N>& s, const std::string& cp437) {
    s.Set(reinterpret_cast<const uint8_t*>(cp437.data()), int(cp437.size()));
}

// The checks past the checksum: counts and keys the program can write.
std::string ShapeProblem(const AnswerRecord& r) {
    if (r.status != RunCompleted && r.status != RunAbandoned) return "its status is unknown";
    if (r.questionCount < 1 || r.questionCount > 50 || r.shownCount < 1 ||
        r.shownCount > r.questionCount)
        return "its question counts do not fit together";
    for (int i = 0; i < r.shownCount; i++) {
        const AnswerItem& it = r.items[i];
        bool lastOfAbandoned = r.status == RunAbandoned && i == r.shownCount - 1;
        bool key = it.key >= '1' && it.key <= '4';
        if (it.record < 1 || it.record > 50 || (!key && it.key != 0) ||
            (it.key == 0 && !lastOfAbandoned))
            return "its answer " + std::to_string(i + 1) + " is no answer the program writes";
    }
    return "";
}

} // namespace

long long DateTime::Key() const {
    return ((((year * 100LL + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

std::string DateTime::Date() const {
    return Two(year / 100) + Two(year) + "-" + Two(month) + "-" + Two(day);
}

std::string DateTime::Text() const {
    return Date() + " " + Two(hour) + ":" + Two(minute);
}

std::string DateTime::Iso() const {
    return Date() + "T" + Two(hour) + ":" + Two(minute) + ":" + Two(second);
}

bool ParseDate(std::string_view t, DateTime& date) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (t[i] < '0' || t[i] > '9') return false;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; i++) v = v * 10 + (t[i] - '0');
        return v;
    };
    date = {num(0, 4), num(5, 2), num(8, 2), 0, 0, 0};
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days[date.month - 1];
}

std::string DecodeAnswerRecord(const uint8_t* bytes, AnswerRun& run) {
    AnswerRecord r;
    std::memcpy(&r, bytes, sizeof r);
    if (std::memcmp(r.magic, "KXA", 3) != 0) return "it does not start with KXA";
    if (r.version != AnswerLogVersion || LoadLe16(r.recordSize) != sizeof r)
        return "its version " + std::to_string(r.version) + " is not the one this tool reads";
    if (AnswerRecordCrc(r) != LoadLe32(r.crc)) return "its checksum does not match";
    std::string shape = ShapeProblem(r);
    if (!shape.empty()) return shape;
    run.abandoned = r.status == RunAbandoned;
    run.questionCount = r.questionCount;
    run.start = FromStamp(r.start);
    run.end = FromStamp(r.end);
    run.student = FieldText(r.StudentName);
    run.test = FieldText(r.TestName);
    run.scoreRecord = LoadLe32(r.scoreRecordNo);
    run.testSize = LoadLe32(r.testSize);
    run.testCrc = LoadLe32(r.testCrc);
    run.items.clear();
    for (int i = 0; i < r.shownCount; i++)
        run.items.push_back({r.items[i].record, r.items[i].key ? r.items[i].key - '0' : 0,
                             r.items[i].right != 0, LoadLe32(r.items[i].ms)});
    return "";
}

std::string AnswerRecordBytes(const AnswerRun& run) {
    AnswerRecord r;
    std::memset(&r, 0, sizeof r);
    r.status = run.abandoned ? RunAbandoned : RunCompleted;
    r.questionCount = uint8_t(run.questionCount);
    r.shownCount = uint8_t(run.items.size());
    r.start = ToStamp(run.start);
    r.end = ToStamp(run.end);
    std::vector<TextFault> faults;
    std::string student = Utf8ToCp437(run.student, faults);
    student.resize(40, ' ');
    SetText(r.StudentName, student);
    SetText(r.TestName, Utf8ToCp437(run.test, faults));
    StoreLe32(r.scoreRecordNo, run.scoreRecord);
    StoreLe32(r.testSize, run.testSize);
    StoreLe32(r.testCrc, run.testCrc);
    for (size_t i = 0; i < run.items.size() && i < 50; i++) {
        r.items[i] = {uint8_t(run.items[i].record),
                      uint8_t(run.items[i].key ? '0' + run.items[i].key : 0),
                      uint8_t(run.items[i].right),
                      {}};
        StoreLe32(r.items[i].ms, run.items[i].ms);
    }
    SealAnswerRecord(r);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// ---- Streams of records -----------------------------------------------------------------

RecordStream::~RecordStream() {
    if (file_) std::fclose(file_);
}

bool RecordStream::Open(const std::string& path, std::string& error) {
    int fd = OpenRegularFile(path, error, nullptr);
    if (fd < 0) return false;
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

const uint8_t* RecordStream::Next() {
    if (data_.size() < size_) {
        while (data_.size() < size_ && Fill()) {
        }
        if (data_.size() < size_) {
            tail_ = data_.size();
            return nullptr;
        }
    }
    const uint8_t* r = reinterpret_cast<const uint8_t*>(data_.data());
    data_.remove_prefix(size_);
    return r;
}

const AnswerRun* AnswerReader::Next() {
    if (done_) return nullptr;
    while (const uint8_t* bytes = records_.Next()) {
        number_++;
        std::string problem = DecodeAnswerRecord(bytes, run_);
        if (problem.empty()) {
            reading_.records++;
            run_.number = number_;
            return &run_;
        }
        if (++reading_.damaged <= MaxDamageLines)
            reading_.problems.push_back("answers record " + std::to_string(number_) +
                                        " is damaged (" + problem + "); skipped");
    }
    done_ = true;
    if (reading_.damaged > MaxDamageLines)
        reading_.problems.push_back(std::to_string(reading_.damaged) +
                                    " damaged answers records in all, each skipped");
    if (!records_.Error().empty()) reading_.problems.push_back("read error: " + records_.Error());
    reading_.tailBytes = records_.TailBytes();
    if (reading_.tailBytes)
        reading_.problems.push_back("the last " + std::to_string(reading_.tailBytes) +
                                    " bytes are a partial record (a write cut short); ignored");
    return nullptr;
}

TestVersion VersionOf(std::string_view bytes) {
    return {uint32_t(bytes.size()), Crc32(0, bytes.data(), bytes.size())};
}

} // namespace ktool
