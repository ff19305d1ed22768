// Answers records are 512 bytes with a checksum each, so a damaged one is stepped over to the
// next; a partial last record (a write cut short) is left for the program's next append.
#include "answers.h"

#include <cstring>

#include "files.h"
#include "formats/crc32.h"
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
    AssignFieldText(run.student, r.StudentName.ch, r.StudentName.Length());
    AssignFieldText(run.test, r.TestName.ch, r.TestName.Length());
    run.scoreRecord = LoadLe32(r.scoreRecordNo);
    run.testSize = LoadLe32(r.testSize);
    run.testCrc = LoadLe32(r.testCrc);
    run.items.resize(r.shownCount); // its room kept from record to record
    for (int i = 0; i < r.shownCount; i++)
        run.items[size_t(i)] = {r.items[i].record, r.items[i].key ? r.items[i].key - '0' : 0,
                                r.items[i].right != 0, LoadLe32(r.items[i].ms)};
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

bool OpenRecordFile(RecordStream& records, const std::string& path, std::string& error) {
    int fd = OpenRegularFile(path, error, nullptr);
    return fd >= 0 && records.Open(fd, error);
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
