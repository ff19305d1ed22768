// Answers records are 512 bytes with a checksum each, so a damaged one is stepped over to the
// next; a partial last record (a write cut short) is left for the program's next append.
#include "answers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#ifdef __x86_64__
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files.h"
#include "formats/crc32.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

// Damaged records named one by one; past these, only their number.
constexpr long long MaxDamageLines = 20;

// The records read at a time: 128 KiB, so that a piece and the figures counted from it stay
// in the processor's cache.
constexpr size_t ReadRecords = 256;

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

// Whether every question shown has its answer.
bool AllAnswered(const AnswerRecord& r) {
    for (int i = 0; i < r.shownCount; i++)
        if (r.items[i].key == 0) return false;
    return true;
}

// A date and time as the host clock gives them (a leap second may read 60).
bool ClockStamp(const AnswerStamp& s) {
    return s.month >= 1 && s.month <= 12 && s.day >= 1 && s.day <= 31 && s.hour <= 23 &&
           s.minute <= 59 && s.second <= 60;
}

// No date and time: a run still at its first question has no end yet.
bool NoStamp(const AnswerStamp& s) {
    return LoadLe16(s.year) == 0 && s.month == 0 && s.day == 0 && s.hour == 0 && s.minute == 0 &&
           s.second == 0 && s.hundredths == 0;
}

// A status the record's version has: version 1 has only completed and abandoned runs.
bool KnownStatus(const AnswerRecord& r) {
    return r.status >= RunCompleted && r.status <= (r.version == 1 ? RunAbandoned : RunNotStored);
}

// Of 1 to 50 questions, 1 to all of them shown.
bool CountsFit(const AnswerRecord& r) {
    return r.questionCount >= 1 && r.questionCount <= 50 && r.shownCount >= 1 &&
           r.shownCount <= r.questionCount;
}

// A start and an end the host clock gave, or no end yet for a run still in progress.
bool DatesFit(const AnswerRecord& r) {
    return ClockStamp(r.start) &&
           (ClockStamp(r.end) || (r.status == RunInProgress && NoStamp(r.end)));
}

// Left at the question shown last, which then has no key.
bool LeftAtQuestion(const AnswerRecord& r) {
    return r.status == RunAbandoned || r.status == RunInProgress ||
           (r.status == RunEnded && r.endedAt == AtQuestion);
}

// Answer i: a question of the test, a key 1 to 4 (none where the run was left), right 0 or
// 1, and never right without a key.
bool ItemFits(const AnswerRecord& r, int i, bool leftAtQuestion) {
    const AnswerItem& it = r.items[i];
    bool key = it.key >= '1' && it.key <= '4';
    bool lastLeft = leftAtQuestion && i == r.shownCount - 1;
    return !(it.record < 1 || it.record > r.questionCount || (!key && it.key != 0) ||
             (it.key == 0 && !lastLeft) || it.right > 1 || (it.key == 0 && it.right));
}

// A known ending, a signal number exactly when a signal ended the run, and an ending and a
// place where it was left exactly when the run ended otherwise.
bool EndingFits(const AnswerRecord& r) {
    return !(r.ending > EndTerminalGone || (r.ending == EndSignal) != (r.signalNo != 0) ||
             (r.status == RunEnded) == (r.ending == EndNone) ||
             (r.status == RunEnded) == (r.endedAt == AtNone) || r.endedAt > AtRating);
}

// A run that reached its rating has every answer and a grade of 0 to 100; any other none.
bool GradeFits(const AnswerRecord& r, bool allAnswered) {
    bool rated = r.status == RunCompleted || r.status == RunNotStored ||
                 (r.status == RunEnded && r.endedAt == AtRating);
    return !((rated && !allAnswered) || (rated ? r.grade > 100 : r.grade != NoGrade));
}

// What the checks past the checksum find: counts, keys, dates and endings the program can
// write. Version 1 writes its completed runs' keys but not their number, and no ending or
// grade.
enum class Shape : uint8_t { Fits, Status, Counts, Dates, Answer, Ending, Grade };

// answer: the 0-based answer that does not fit, for Shape::Answer.
Shape ShapeOf(const AnswerRecord& r, int& answer) {
    if (!KnownStatus(r)) return Shape::Status;
    if (!CountsFit(r)) return Shape::Counts;
    if (!DatesFit(r)) return Shape::Dates;
    bool left = LeftAtQuestion(r);
    for (answer = 0; answer < r.shownCount; answer++)
        if (!ItemFits(r, answer, left)) return Shape::Answer;
    if (r.version == 1) return Shape::Fits;
    if (!EndingFits(r)) return Shape::Ending;
    if (!GradeFits(r, AllAnswered(r))) return Shape::Grade;
    return Shape::Fits;
}

#ifdef __SSE2__
// The answers before the last, a piece of Width bytes at a time (16, or 32 where the processor
// has AVX2): for each byte of the answers' room, the least its field allows and how far above
// that it may go (the question's room is the test's count less one, where question is set).
// The room holds the 49 answers that can come before a last one, in whole pieces.
template <size_t Width> struct AnswerBounds {
    static constexpr size_t Pieces = (49 * sizeof(AnswerItem) + Width - 1) / Width;
    static_assert(offsetof(AnswerRecord, items) + Width * Pieces <= sizeof(AnswerRecord),
                  "every piece read lies in the record");
    alignas(Width) uint8_t least[Pieces][Width], room[Pieces][Width], question[Pieces][Width];
};

template <size_t Width> constexpr AnswerBounds<Width> MakeAnswerBounds() {
    AnswerBounds<Width> b{};
    for (size_t piece = 0; piece < b.Pieces; piece++)
        for (size_t k = 0; k < Width; k++) {
            size_t field = (Width * piece + k) % sizeof(AnswerItem);
            b.least[piece][k] = field == 0 ? 1 : field == 1 ? '1' : 0;
            b.room[piece][k] = field == 0 ? 0 : field == 1 ? 3 : field == 2 ? 1 : 255;
            b.question[piece][k] = field == 0 ? 255 : 0;
        }
    return b;
}

constexpr AnswerBounds<16> Bounds = MakeAnswerBounds<16>();

__m128i Load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Of piece j at it, by how much each byte lies past its field's bounds (0 where it fits): a
// byte below its least wraps round to far above. room: the question's room in every byte.
__m128i PiecePast(const uint8_t* it, size_t j, __m128i questionRoom) {
    __m128i above = _mm_sub_epi8(Load16(it + 16 * j), Load16(Bounds.least[j]));
    __m128i room = _mm_or_si128(Load16(Bounds.room[j]),
                                _mm_and_si128(questionRoom, Load16(Bounds.question[j])));
    return _mm_subs_epu8(above, room);
}

// Whether the n answers at it (at most 49) fit their bounds, in pieces of 16 bytes: the last
// piece's bytes past the answers are not looked at.
bool AnswersFit(const uint8_t* it, unsigned n, unsigned questions) {
    size_t bytes = n * sizeof(AnswerItem), whole = bytes / 16, j = 0;
    __m128i room = _mm_set1_epi8(char(questions - 1)), past = _mm_setzero_si128();
    for (; j < whole; j++) past = _mm_or_si128(past, PiecePast(it, j, room));
    unsigned part = (1u << (bytes % 16)) - 1;
    unsigned fit = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(past, _mm_setzero_si128())));
    unsigned lastFit =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(PiecePast(it, j, room), _mm_setzero_si128())));
    return fit == 0xFFFF && (lastFit & part) == part;
}

#ifdef __x86_64__
constexpr AnswerBounds<32> WideBounds = MakeAnswerBounds<32>();

[[gnu::target("avx2")]] __m256i Load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// PiecePast of pieces of 32 bytes.
[[gnu::target("avx2")]] __m256i WidePiecePast(const uint8_t* it, size_t j, __m256i questionRoom) {
    __m256i above = _mm256_sub_epi8(Load32(it + 32 * j), Load32(WideBounds.least[j]));
    __m256i room = _mm256_or_si256(Load32(WideBounds.room[j]),
                                   _mm256_and_si256(questionRoom, Load32(WideBounds.question[j])));
    return _mm256_subs_epu8(above, room);
}

// AnswersFit in pieces of 32 bytes.
[[gnu::target("avx2")]] inline bool WideAnswersFit(const uint8_t* it, unsigned n,
                                                   unsigned questions) {
    size_t bytes = n * sizeof(AnswerItem), whole = bytes / 32, j = 0;
    __m256i room = _mm256_set1_epi8(char(questions - 1)), past = _mm256_setzero_si256();
    for (; j < whole; j++) past = _mm256_or_si256(past, WidePiecePast(it, j, room));
    uint32_t part = uint32_t((uint64_t(1) << (bytes % 32)) - 1);
    uint32_t lastFit = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(WidePiecePast(it, j, room), _mm256_setzero_si256())));
    return _mm256_testz_si256(past, past) && (lastFit & part) == part;
}

#endif

// Whether both dates are a date and time the host clock gives, 16 bytes at once: start and end
// lie side by side.
static_assert(offsetof(AnswerRecord, end) == offsetof(AnswerRecord, start) + sizeof(AnswerStamp));
bool ClockStamps(const AnswerRecord& r) {
    const __m128i least = _mm_setr_epi8(0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    const __m128i most =
        _mm_setr_epi8(-1, -1, 12, 31, 23, 59, 60, -1, -1, -1, 12, 31, 23, 59, 60, -1);
    __m128i v = Load16(&r.start);
    __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, least), v),
                               _mm_cmpeq_epi8(_mm_min_epu8(v, most), v));
    return _mm_movemask_epi8(in) == 0xFFFF;
}
#endif

} // namespace

// Whether the answers before the last are judged 32 bytes at a time: the processor asked once,
// at start (a test build takes each way in turn).
extern bool AnswersWide;
#ifdef __x86_64__
bool AnswersWide = ProcessorHasAvx2();
#else
bool AnswersWide = false;
#endif

namespace {

#ifdef __SSE2__
template <bool Wide>
[[gnu::always_inline]] inline bool AnswersFitIn(const uint8_t* it, unsigned n, unsigned questions) {
#ifdef __x86_64__
    if constexpr (Wide) return WideAnswersFit(it, n, questions);
#endif
    return AnswersFit(it, n, questions);
}
#endif

// Whether ShapeOf finds the record fits, in one pass over the answers: every answer but the
// last has a question of the test, a key 1 to 4 and right 0 or 1 (16 or, where Wide, 32 bytes
// at a time where the processor can, else one by one); the last may have no key, where the run
// was left at it, and then is not right.
template <bool Wide> [[gnu::always_inline]] inline bool FitsIn(const AnswerRecord& r) {
    if (!KnownStatus(r) || !CountsFit(r)) return false;
    const uint8_t* it = &r.items[0].record;
    unsigned questions = r.questionCount, last = r.shownCount - 1u, bad = 0;
#ifdef __SSE2__
    if (!(ClockStamps(r) || DatesFit(r)) || !AnswersFitIn<Wide>(it, last, questions)) return false;
    it += last * sizeof(AnswerItem);
#else
    if (!DatesFit(r)) return false;
    for (unsigned i = 0; i < last; i++, it += sizeof(AnswerItem))
        bad |= unsigned(uint8_t(it[0] - 1) >= questions) | unsigned(uint8_t(it[1] - '1') > 3) |
               unsigned(it[2] > 1);
#endif
    bad |= unsigned(uint8_t(it[0] - 1) >= questions) | unsigned(it[2] > 1) |
           unsigned(it[1] ? uint8_t(it[1] - '1') > 3 : !LeftAtQuestion(r) || it[2] != 0);
    if (bad) return false;
    if (r.version == 1) return true;
    // A completed run, as most are, ended with none of the endings and has a grade of 0 to 100:
    // the four fields side by side, read as one number.
    static_assert(offsetof(AnswerRecord, signalNo) == offsetof(AnswerRecord, ending) + 1 &&
                  offsetof(AnswerRecord, endedAt) == offsetof(AnswerRecord, ending) + 2 &&
                  offsetof(AnswerRecord, grade) == offsetof(AnswerRecord, ending) + 3);
    uint32_t ended = LoadLe32(&r.ending);
    if (r.status == RunCompleted) return (ended & 0xFFFFFFu) == 0 && ended >> 24 <= 100;
    // Only a run left at a question has an answer without a key, and such a run has no rating.
    return EndingFits(r) && GradeFits(r, true);
}

#ifdef __x86_64__
[[gnu::target("avx2")]] bool WideFits(const AnswerRecord& r) {
    return FitsIn<true>(r);
}
#endif

bool Fits(const AnswerRecord& r) {
#ifdef __x86_64__
    if (AnswersWide) return WideFits(r);
#endif
    return FitsIn<false>(r);
}

std::string ShapeProblem(const AnswerRecord& r) {
    int answer = 0;
    switch (ShapeOf(r, answer)) {
    case Shape::Fits:
        return "";
    case Shape::Status:
        return "its status is unknown";
    case Shape::Counts:
        return "its question counts do not fit together";
    case Shape::Dates:
        return "its start or end is no date and time the program writes";
    case Shape::Answer:
        return "its answer " + std::to_string(answer + 1) + " is no answer the program writes";
    case Shape::Ending:
        return "its ending is no ending the program writes";
    case Shape::Grade:
        return "its grade does not fit its answers";
    }
    return "";
}

bool HeaderFits(const AnswerRecord& r) {
    return std::memcmp(r.magic, "KXA", 3) == 0 && r.version >= 1 && r.version <= AnswerLogVersion &&
           LoadLe16(r.recordSize) == sizeof r;
}

// Sound, given the CRC-32 of all the record's 512 bytes: its own checksum, in the last four,
// matches exactly when that is Crc32Residue.
bool SoundWithCrc(const AnswerRecord& r, uint32_t crcOfAll) {
    return HeaderFits(r) && crcOfAll == Crc32Residue && Fits(r);
}

} // namespace

bool SoundAnswerRecord(const AnswerRecord& r) {
    return SoundWithCrc(r, Crc32(0, &r, sizeof r));
}

DateTime AnswerStart(const AnswerRecord& r) {
    return FromStamp(r.start);
}

std::string DecodeAnswerRecord(const uint8_t* bytes, AnswerRun& run) {
    AnswerRecord r;
    std::memcpy(&r, bytes, sizeof r);
    if (std::memcmp(r.magic, "KXA", 3) != 0) return "it does not start with KXA";
    if (!HeaderFits(r))
        return "its version " + std::to_string(r.version) + " is not the one this tool reads";
    if (AnswerRecordCrc(r) != LoadLe32(r.crc)) return "its checksum does not match";
    std::string shape = ShapeProblem(r);
    if (!shape.empty()) return shape;
    FillAnswerRun(r, run);
    return "";
}

void FillRunEnding(const AnswerRecord& r, AnswerRun& run) {
    bool v2 = r.version >= 2;
    run.status = r.status;
    run.ending = v2 ? r.ending : uint8_t(EndNone);
    run.signalNo = v2 ? r.signalNo : uint8_t(0);
    run.endedAt = v2 ? r.endedAt : uint8_t(AtNone);
    run.grade = v2 ? (r.grade == NoGrade ? -1 : r.grade) : -1;
    run.storeCode = v2 ? LoadLe16(r.storeCode) : 0;
    run.logRecordsAtStore = v2 ? LoadLe32(r.logRecords) : 0;
}

void FillAnswerRun(const AnswerRecord& r, AnswerRun& run) {
    run.version = r.version;
    run.questionCount = r.questionCount;
    run.start = FromStamp(r.start);
    run.end = FromStamp(r.end);
    AssignFieldText(run.student, r.StudentName.ch, r.StudentName.Length());
    AssignFieldText(run.test, r.TestName.ch, r.TestName.Length());
    run.scoreRecord = LoadLe32(r.scoreRecordNo);
    run.testSize = LoadLe32(r.testSize);
    run.testCrc = LoadLe32(r.testCrc);
    FillRunEnding(r, run);
    run.items.resize(r.shownCount); // its room kept from record to record
    for (int i = 0; i < r.shownCount; i++)
        run.items[size_t(i)] = {r.items[i].record, r.items[i].key ? r.items[i].key - '0' : 0,
                                r.items[i].right != 0, LoadLe32(r.items[i].ms)};
}

std::string AnswerRecordBytes(const AnswerRun& run) {
    AnswerRecord r;
    std::memset(&r, 0, sizeof r);
    r.status = run.status;
    r.ending = run.ending;
    r.signalNo = run.signalNo;
    r.endedAt = run.endedAt;
    r.grade = run.grade < 0 ? NoGrade : uint8_t(run.grade);
    StoreLe16(r.storeCode, run.storeCode);
    StoreLe32(r.logRecords, run.logRecordsAtStore);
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
    if (run.version == 1) { // as the version before wrote it
        std::memset(&r.ending, 0, offsetof(AnswerRecord, crc) - offsetof(AnswerRecord, ending));
        r.version = 1;
        StoreLe32(r.crc, AnswerRecordCrc(r));
    }
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

bool OpenRecordFile(RecordStream& records, const std::string& path, std::string& error) {
    int fd = OpenRegularFile(path, error, nullptr);
    return fd >= 0 && records.Open(fd, error);
}

AnswerReader::AnswerReader() = default;

AnswerReader::~AnswerReader() {
    if (file_) std::fclose(file_);
}

bool AnswerReader::Open(const std::string& path, std::string& error) {
    int fd = OpenRegularFile(path, error, nullptr);
    if (fd < 0) return false;
    file_ = fdopen(fd, "rb");
    if (!file_) {
        error = std::strerror(errno);
        close(fd);
        return false;
    }
    buffer_.resize(size_t(AnswerRecordSize) * ReadRecords);
    return true;
}

void AnswerReader::OpenBytes(std::string_view bytes) {
    at_ = reinterpret_cast<const uint8_t*>(bytes.data());
    end_ = at_ + bytes.size();
}

bool AnswerReader::Fill() {
    if (!file_) return false;
    size_t have = size_t(end_ - at_);
    if (have > 0) std::memmove(buffer_.data(), at_, have);
    size_t got = std::fread(buffer_.data() + have, 1, buffer_.size() - have, file_);
    if (got == 0 && std::ferror(file_)) error_ = std::strerror(errno);
    at_ = buffer_.data();
    end_ = at_ + have + got;
    return got > 0;
}

inline const uint8_t* AnswerReader::Take(uint32_t& crc) {
    if (crcNext_ == crcCount_) {
        while (size_t(end_ - at_) < AnswerRecordSize)
            if (!Fill()) return nullptr;
        crcNext_ = 0;
        crcCount_ = std::min(Batch, size_t(end_ - at_) / AnswerRecordSize);
        Crc32Each(at_, AnswerRecordSize, crcCount_, crcs_);
    }
    const uint8_t* bytes = at_;
    at_ += AnswerRecordSize;
    crc = crcs_[crcNext_++];
    return bytes;
}

void AnswerReader::Finish() {
    done_ = true;
    if (reading_.damaged > MaxDamageLines)
        reading_.problems.push_back(std::to_string(reading_.damaged) +
                                    " damaged answers records in all, each skipped");
    if (!error_.empty()) reading_.problems.push_back("read error: " + error_);
    reading_.tailBytes = size_t(end_ - at_);
    if (reading_.tailBytes)
        reading_.problems.push_back("the last " + std::to_string(reading_.tailBytes) +
                                    " bytes are a partial record (a write cut short); ignored");
}

// Out of NextRecord, whose loop then keeps no texts of its own.
void AnswerReader::Skip(const uint8_t* bytes) {
    std::string problem = DecodeAnswerRecord(bytes, run_);
    if (++reading_.damaged <= MaxDamageLines)
        reading_.problems.push_back("answers record " + std::to_string(number_) + " is damaged (" +
                                    problem + "); skipped");
}

const AnswerRecord* AnswerReader::NextRecord() {
    if (done_) return nullptr;
    uint32_t crc = 0;
    while (const uint8_t* bytes = Take(crc)) {
        number_++;
        const AnswerRecord* r = reinterpret_cast<const AnswerRecord*>(bytes);
        if (SoundWithCrc(*r, crc)) {
            reading_.records++;
            return r;
        }
        Skip(bytes);
    }
    Finish();
    return nullptr;
}

const AnswerRun* AnswerReader::Next() {
    const AnswerRecord* r = NextRecord();
    if (!r) return nullptr;
    FillAnswerRun(*r, run_);
    run_.number = number_;
    return &run_;
}

TestVersion VersionOf(std::string_view bytes) {
    return {uint32_t(bytes.size()), Crc32(0, bytes.data(), bytes.size())};
}

} // namespace ktool
