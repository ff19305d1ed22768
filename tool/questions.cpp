// The question figures. Answer times are counted in bins: a hundredth of a second wide up to
// 20 s, where nearly every answer falls and the median is exact, then wider the longer the
// time, so that the memory of a question stays fixed whatever the times.
#include "questions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include <unordered_set>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "commands/command.h"
#include "files.h"
#include "runs.h"
#include "testfile.h"
#include "text.h"
#include "versions.h"

namespace ktool {

namespace {

// The bins of answer times, in hundredths of a second: each stretch up to its end in steps
// of its width; a time is counted in the bin of the nearest step. Times from two hours on
// share the last bin.
struct TimeStretch {
    uint32_t end, width, firstBin;
};
constexpr TimeStretch Stretches[] = {
    {2000, 1, 0},                     // up to 20 s: hundredths
    {6000, 10, 2000},                 // to a minute: tenths
    {60000, 100, 2000 + 400},         // to 10 minutes: seconds
    {720000, 6000, 2000 + 400 + 540}, // to 2 hours: minutes
};
constexpr uint32_t LastBin = 2000 + 400 + 540 + 110; // 2 hours and more

// The bin of a time given in hundredths.
uint32_t TimeBin(uint32_t centis) {
    if (centis < Stretches[0].end) return centis; // the hundredths, where nearly all fall
    uint32_t start = 0;
    for (const TimeStretch& s : Stretches) {
        if (centis < s.end) {
            uint32_t steps = (centis - start + s.width / 2) / s.width;
            return s.firstBin + steps; // the step at the end is the next stretch's first bin
        }
        start = s.end;
    }
    return LastBin;
}

// The time a bin stands for, in hundredths.
uint32_t BinTime(uint32_t bin) {
    uint32_t start = 0;
    for (const TimeStretch& s : Stretches) {
        uint32_t bins = (s.end - start) / s.width;
        if (bin < s.firstBin + bins) return start + (bin - s.firstBin) * s.width;
        start = s.end;
    }
    return start;
}

constexpr size_t MaxLeftEarlyTests = 1000; // tests whose runs left early are counted apart

// Whether s in capitals (ASCII letters only) is upper.
bool UpperIs(std::string_view s, std::string_view upper) {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); i++)
        if ((s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 'a' + 'A') : s[i]) != upper[i]) return false;
    return true;
}

// The values at 0-based positions (n-1)/2 and n/2, averaged, in seconds: of the counts of
// bins below fastBins by fast(bin), of the others in bins.
template <class Fast>
double Median(const Fast& fast, uint32_t fastBins, const std::vector<uint32_t>& bins, long long n) {
    if (n == 0) return -1;
    long long lo = (n - 1) / 2, hi = n / 2, seen = 0;
    double a = -1, b = -1;
    for (uint32_t bin = 0; bin < std::max<size_t>(fastBins, bins.size()); bin++) {
        long long count = bin < fastBins ? (long long)fast(bin) : bins[bin];
        if (!count) continue;
        if (a < 0 && lo < seen + count) a = BinTime(bin);
        if (hi < seen + count) {
            b = BinTime(bin);
            break;
        }
        seen += count;
    }
    return (a + b) / 200.0;
}

// The test file of a test name in folder, read and checked; false when there is none.
bool LoadTest(const std::string& folder, const std::string& test, TestVersion& version,
              std::vector<TestEntry>& entries) {
    std::string found = FindDosName(folder, test + ".TST");
    std::string bytes, error;
    if (found.empty() || !ReadWholeFile(JoinPath(folder, found), bytes, error, TestFileLimit))
        return false;
    version = VersionOf(bytes);
    entries = CheckTestFile(bytes).entries;
    return true;
}

// "; its questions from the copy kept as F: question 4 differs from the test file now".
std::string KeptNote(const TestQuestions& t) {
    return "; its questions from the copy kept as " + t.kept +
           (t.changes.empty() ? "" : ": " + t.changes);
}

// The name fields (the student's and the test's, as they stand in the record) of the
// completed runs already looked up as first runs: a run whose fields are those of one seen
// before is no student's first, so its name key is made only for fields not seen before.
class SeenNameFields {
  public:
    static constexpr size_t Size = sizeof(CountedStr<40>) + sizeof(CountedStr<8>);
    static_assert(offsetof(AnswerRecord, TestName) ==
                  offsetof(AnswerRecord, StudentName) + sizeof(CountedStr<40>));
    // The fields in place, a cache line each.
    struct alignas(64) Slot {
        uint8_t bytes[Size];
    };
    static_assert(sizeof(Slot) == 64);

    // Whether the fields of the log's record number were seen before; remembers them.
    bool Seen(const AnswerRecord& r, long long number) {
        const uint8_t* f = Fields(r);
        const Ahead& ahead = ahead_[size_t(number) % AheadRing];
        uint64_t hash = ahead.number == number ? ahead.hash : Hash(f);
        if (used_ == limit_) Grow();
        size_t mask = hashes_.size() - 1, i = hash & mask;
        for (; hashes_[i]; i = (i + 1) & mask)
            if (hashes_[i] == hash && Same(slots_[i].bytes, f)) return true;
        std::memcpy(slots_[i].bytes, f, Size);
        hashes_[i] = hash;
        used_++;
        return false;
    }
    // Takes into the cache the places where the fields of the log's record number are looked
    // for first, ahead of Seen: the slots are far more than the cache holds. Their hash is
    // kept for Seen.
    void Prefetch(const AnswerRecord& r, long long number) {
        Ahead& ahead = ahead_[size_t(number) % AheadRing];
        ahead = {number, Hash(Fields(r))};
        if (hashes_.empty()) return;
        size_t i = ahead.hash & (hashes_.size() - 1);
        __builtin_prefetch(&hashes_[i]);
        __builtin_prefetch(&slots_[i]);
    }
    static constexpr size_t AheadRing = 8; // more than the records looked at ahead

  private:
    struct Ahead {
        long long number = 0; // 0 for none
        uint64_t hash = 0;
    };
    static const uint8_t* Fields(const AnswerRecord& r) {
        return reinterpret_cast<const uint8_t*>(&r.StudentName);
    }
    // The fields compared 16 bytes at a time where the processor can, else word by word, in
    // line.
    static bool Same(const uint8_t* a, const uint8_t* b) {
#ifdef __SSE2__
        static_assert(Size == 3 * 16 + 2);
        auto differ = [&](size_t at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        };
        __m128i d = _mm_or_si128(_mm_or_si128(differ(0), differ(16)), differ(32));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF &&
               a[Size - 2] == b[Size - 2] && a[Size - 1] == b[Size - 1];
#else
        uint64_t differ = 0;
        for (size_t at = 0; at + 8 <= Size; at += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + at, 8);
            std::memcpy(&y, b + at, 8);
            differ |= x ^ y;
        }
        return differ == 0 && a[Size - 2] == b[Size - 2] && a[Size - 1] == b[Size - 1];
#endif
    }
    // Each word multiplied by an odd constant of its own and the products added (fields that
    // differ in one word never add up alike): the multiplications go side by side, a short
    // chain for the processor. The sum's bits are then mixed into every bit of the hash, whose
    // top bit is set, so that no hash is 0, the mark of an empty slot.
    static uint64_t Hash(const uint8_t* f) {
        static constexpr uint64_t K[7] = {
            0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0xD6E8FEB86659FD93u,
            0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u, 0x94D049BB133111EBu};
        uint64_t h = (uint64_t(f[Size - 2]) | uint64_t(f[Size - 1]) << 8) * K[6];
#pragma GCC unroll 6
        for (size_t at = 0; at + 8 <= Size; at += 8) {
            uint64_t w;
            std::memcpy(&w, f + at, 8);
            h += w * K[at / 8];
        }
        h = (h ^ h >> 33) * 0xFF51AFD7ED558CCDu;
        h = (h ^ h >> 33) * 0xC4CEB9FE1A85EC53u;
        return (h ^ h >> 33) | uint64_t(1) << 63;
    }
    void Grow() {
        std::vector<uint64_t> oldHashes(std::max<size_t>(64, hashes_.size() * 2));
        std::vector<Slot> old(oldHashes.size());
        oldHashes.swap(hashes_);
        old.swap(slots_);
        size_t mask = hashes_.size() - 1;
        limit_ = hashes_.size() / 4 * 3;
        for (size_t k = 0; k < old.size(); k++)
            if (oldHashes[k]) {
                size_t i = oldHashes[k] & mask;
                while (hashes_[i]) i = (i + 1) & mask;
                hashes_[i] = oldHashes[k];
                slots_[i] = old[k];
            }
    }
    // A power of two of slots, at most three quarters used; the hashes apart, eight to a
    // cache line, so that a look passes over other fields without reading their lines.
    std::vector<uint64_t> hashes_; // 0 for an empty slot
    std::vector<Slot> slots_;
    size_t used_ = 0, limit_ = 0; // grown when used_ reaches limit_
    Ahead ahead_[AheadRing];      // by record number
};

} // namespace

std::optional<TestVersion> QuestionTally::FileVersion(const std::string& test,
                                                      std::vector<TestEntry>& entries) const {
    TestVersion version;
    if (folder_.empty() || !LoadTest(folder_, test, version, entries)) return std::nullopt;
    return version;
}

bool QuestionTally::Admit(const std::string& test, TestVersion version) {
    auto t = tests_.find(test);
    if (t == tests_.end()) {
        std::vector<TestEntry> entries;
        std::optional<TestVersion> file = FileVersion(test, entries);
        if (file != version && others_ >= OthersInAll) {
            runsLeft_++;
            return false;
        }
        t = tests_.emplace(test, Seen{file, 0, 0, std::move(entries)}).first;
    } else if (t->second.file != version &&
               (t->second.others >= OthersPerTest || others_ >= OthersInAll)) {
        t->second.runsLeft++;
        return false;
    }
    if (t->second.file != version) {
        t->second.others++;
        others_++;
    }
    return true;
}

namespace {

uint64_t VersionHash(const std::string& test, uint32_t size, uint32_t crc) {
    uint64_t h = 0xcbf29ce484222325u; // FNV-1a
    for (char c : test) h = (h ^ uint8_t(c)) * 0x100000001b3u;
    h ^= (uint64_t(size) << 32 | crc) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

} // namespace

void QuestionTally::Remember(uint64_t hash, const Key& key, Version& version) {
    if ((slotsUsed_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        slotsUsed_ = 0;
        for (const Slot& s : old)
            if (s.key) Remember(s.hash, *s.key, *s.version);
    }
    size_t mask = slots_.size() - 1, i = hash & mask;
    while (slots_[i].key) i = (i + 1) & mask;
    slots_[i] = {hash, &key, &version};
    slotsUsed_++;
}

QuestionTally::Version* QuestionTally::Find(const std::string& test, uint32_t size, uint32_t crc) {
    // A log's runs mostly come in stretches of one test: the version found last first.
    if (last_.key && std::get<1>(*last_.key) == size && std::get<2>(*last_.key) == crc &&
        std::get<0>(*last_.key) == test)
        return last_.version;
    uint64_t hash = VersionHash(test, size, crc);
    if (!slots_.empty())
        for (size_t mask = slots_.size() - 1, i = hash & mask; slots_[i].key; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.hash == hash && std::get<1>(*s.key) == size && std::get<2>(*s.key) == crc &&
                std::get<0>(*s.key) == test) {
                last_ = s;
                return s.version;
            }
        }
    // Not counted yet: the runs of a version not admitted are counted again each time.
    if (!Admit(test, {size, crc})) return nullptr;
    auto added = versions_.try_emplace({test, size, crc}).first;
    Remember(hash, added->first, added->second);
    last_ = {hash, &added->first, &added->second};
    return &added->second;
}

QuestionTally::Version::Version() {
    static_assert(FastBins == Stretches[0].end, "the hundredths have a bin each");
    void* block =
        mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    counts.reset(static_cast<Counts*>(block));
}

void QuestionTally::UnmapCounts::operator()(Counts* counts) const {
    munmap(counts, sizeof(Counts));
}

namespace {

// A time from FastBins on, in a question's own bins: out of the loop of the answers, which
// then keeps its values in registers.
[[gnu::noinline]] void CountLongTime(std::vector<uint32_t>& bins, uint32_t centis) {
    uint32_t bin = TimeBin(centis);
    if (bin >= bins.size()) bins.resize(bin + 1);
    bins[bin]++;
}

// The hundredth nearest a time in milliseconds below FastMs, by a multiplication: 52429 / 2^19
// is 1/10 to within 4e-7, too little to move a quotient below 2000 to the next.
constexpr uint32_t FastCentis(uint32_t ms) {
    return (ms + 5) * 52429u >> 19;
}

constexpr bool FastCentisExact(uint32_t fastMs) {
    for (uint32_t ms = 0; ms < fastMs; ms++)
        if (FastCentis(ms) != (ms + 5) / 10) return false;
    return true;
}

static_assert(FastCentisExact(QuestionTally::FastMs), "every fast time in its hundredth");

// Where each question's fast bins start, from the first: a look-up, where the multiplication
// would take the compiler's shifts and additions.
struct Rooms {
    size_t at[51];
};

constexpr Rooms MakeRooms() {
    Rooms r{};
    for (size_t q = 0; q < 51; q++) r.at[q] = q * QuestionTally::FastStride;
    return r;
}

constexpr Rooms QuestionRooms = MakeRooms();

// One answer counted, without branches on its key or mark, which no processor can foresee:
// word is its first four bytes as a little-endian number. Times from fastMs on (their
// hundredth FastBins or more) go to the question's own bins.
template <class Counts, class LongBins>
[[gnu::always_inline]] inline void CountAnswer(Counts& c, LongBins& longBins, uint32_t word,
                                               uint32_t ms, uint32_t choiceBits, uint32_t markBits,
                                               uint32_t fastMs) {
    c.byChoice[word & choiceBits]++;
    c.byChoice[word & markBits] = word;
    uint32_t q = word & 0xFFu;
    if (ms < fastMs) [[likely]] {
        uint32_t centis = FastCentis(ms);
        if (++reinterpret_cast<uint8_t*>(c.fast)[QuestionRooms.at[q] + centis] == 0) [[unlikely]] {
            c.carries[q][centis]++;
            c.carried[q] = true;
        }
    } else {
        CountLongTime(longBins[q], uint32_t((uint64_t(ms) + 5) / 10));
    }
}

} // namespace

inline void QuestionTally::CountRun(Version& v, bool leftEarly, bool firstCompleted,
                                    uint64_t rights) {
    v.runs++;
    v.abandoned += leftEarly;
    if (firstCompleted && !leftEarly) v.firsts.push_back(rights);
}

void QuestionTally::Add(const AnswerRun& run, bool firstCompleted) {
    Version* v = Find(run.test, run.testSize, run.testCrc);
    if (!v) return;
    uint64_t rights = 0;
    for (const AnsweredItem& it : run.items)
        if (it.key != 0) { // 0: left at this question, no answer
            uint32_t word =
                uint32_t(it.record) | uint32_t('0' + it.key) << 8 | uint32_t(it.right) << 16;
            CountAnswer(*v->counts, v->longBins, word, it.ms, ChoiceBits, MarkBits, FastMs);
            rights |= uint64_t(it.right) << (it.record - 1);
        }
    CountRun(*v, run.LeftEarly(), firstCompleted, rights);
}

void QuestionTally::Add(const AnswerRecord& r, const std::string& test, bool firstCompleted) {
    // The fields that name the version, the test name's and the size's and CRC's, side by side.
    static_assert(offsetof(AnswerRecord, testCrc) == offsetof(AnswerRecord, testSize) + 4);
    static_assert(sizeof lastFields_ == sizeof r.TestName + 8);
    Version* v = lastVersion_;
    if (!v || std::memcmp(lastFields_, &r.TestName, sizeof r.TestName) != 0 ||
        std::memcmp(lastFields_ + sizeof r.TestName, r.testSize, 8) != 0) {
        v = Find(test, LoadLe32(r.testSize), LoadLe32(r.testCrc));
        if (!v) return;
        std::memcpy(lastFields_, &r.TestName, sizeof r.TestName);
        std::memcpy(lastFields_ + sizeof r.TestName, r.testSize, 8);
        lastVersion_ = v;
    }
    // Kept in registers through the loop: the counts' stores may alias the record's bytes.
    Counts& counts = *v->counts;
    auto& longBins = v->longBins;
    const uint8_t* it = &r.items[0].record;
    // Only the last answer of a sound record can be without a key (left at that question),
    // and its marks are 0 or 1.
    int n = r.shownCount;
    n -= r.items[n - 1].key == 0;
    const uint8_t* end = it + size_t(n) * sizeof(AnswerItem);
    const uint8_t* at = it;
    // Two answers a round, for fewer steps of the loop.
    for (size_t pairs = size_t(n) / 2; pairs > 0; pairs--, at += 2 * sizeof(AnswerItem)) {
        CountAnswer(counts, longBins, LoadLe32(at), LoadLe32(at + 3), ChoiceBits, MarkBits, FastMs);
        CountAnswer(counts, longBins, LoadLe32(at + 7), LoadLe32(at + 10), ChoiceBits, MarkBits,
                    FastMs);
    }
    if (at != end)
        CountAnswer(counts, longBins, LoadLe32(at), LoadLe32(at + 3), ChoiceBits, MarkBits, FastMs);
    bool leftEarly = r.status != RunCompleted;
    uint64_t rights = 0;              // bit q where question q was right, shifted down at the end
    if (firstCompleted && !leftEarly) // only a student's first completed run keeps them
        for (const uint8_t* a = it; a != end; a += sizeof(AnswerItem))
            rights |= uint64_t(a[2]) << a[0];
    CountRun(*v, leftEarly, firstCompleted, rights >> 1);
}

void SortHardestFirst(std::vector<QuestionLine>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const QuestionLine& a, const QuestionLine& b) {
        if ((a.asked == 0) != (b.asked == 0)) return b.asked == 0;
        // right/asked compared without division: a.right/a.asked < b.right/b.asked
        long long l = a.right * b.asked, r = b.right * a.asked;
        if (l != r) return l < r;
        if (a.asked != b.asked) return a.asked > b.asked;
        return a.question < b.question;
    });
}

// The answer count of a question at choice key (1 to 4) and mark right (0 or 1).
long long QuestionTally::ChoiceCount(const Counts& c, int q, uint32_t key, uint32_t right) {
    return (long long)c.byChoice[(uint32_t(q) | ('0' + key) << 8 | right << 16) & ChoiceBits];
}

bool QuestionTally::Answered(const Counts& c, int q) {
    for (uint32_t k = 1; k <= 4; k++)
        if (ChoiceCount(c, q, k, 0) || ChoiceCount(c, q, k, 1)) return true;
    return false;
}

// One question's line: its figures, and its texts where the version's file has them.
QuestionLine QuestionTally::LineOf(const std::string& test, int q, const Version& v,
                                   const std::vector<TestEntry>& shown) {
    const Counts& c = *v.counts;
    QuestionLine line;
    line.test = test;
    line.question = q;
    for (uint32_t k = 1; k <= 4; k++) {
        long long wrong = ChoiceCount(c, q, k, 0), right = ChoiceCount(c, q, k, 1);
        if (wrong > line.topWrongCount) {
            line.topWrong = int(k);
            line.topWrongCount = wrong;
        }
        line.chosen[k] = wrong + right;
        line.asked += wrong + right;
        line.right += right;
    }
    line.medianSeconds = Median([&](uint32_t bin) { return c.Fast(size_t(q), bin); }, FastBins,
                                v.longBins[size_t(q)], line.asked);
    // The key of the last right answer, from its first four bytes; 0 for none.
    uint64_t lastRight = c.byChoice[uint32_t(q) | 1u << 16];
    line.rightChoice = lastRight ? int((lastRight >> 8) & 0xFFu) - '0' : 0;
    if (size_t(q) <= shown.size()) {
        const TestEntry& e = shown[size_t(q - 1)];
        line.text = FieldText(e.Question);
        if (line.topWrong) line.topWrongText = FieldText(e.Choices[line.topWrong - 1]);
        for (size_t k = 0; k < 4; k++) line.choices[k] = FieldText(e.Choices[k]);
        std::string answer = FieldText(e.Answer);
        if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4')
            line.rightChoice = answer[0] - '0';
    }
    return line;
}

// One version's figures; entries are the test file's questions when haveFile, now its version.
TestQuestions QuestionTally::QuestionsOf(const std::string& folder, const std::string& test,
                                         TestVersion version, const Version& v, bool haveFile,
                                         TestVersion now, const std::vector<TestEntry>& entries) {
    TestQuestions t{test, haveFile && now == version, version, v.runs, v.abandoned, {}, {}, {}, {}};
    std::vector<TestEntry> keptEntries;
    if (!t.current && LoadKeptVersion(folder, test, t.version, keptEntries, t.kept) && haveFile)
        t.changes = ChangesText(ChangedQuestions(keptEntries, entries));
    const std::vector<TestEntry>& shown = t.current ? entries : keptEntries;
    int count = int(shown.size());
    for (int q = count + 1; q <= 50; q++)
        if (Answered(*v.counts, q)) count = q;
    for (int q = 1; q <= count; q++) t.lines.push_back(LineOf(test, q, v, shown));
    std::vector<QuestionLine*> byQuestion;
    for (QuestionLine& l : t.lines) byQuestion.push_back(&l);
    t.figures = AnalyseItems(v.firsts, count, byQuestion);
    for (QuestionLine& l : t.lines) FlagWeakQuestion(l, t.figures);
    SortHardestFirst(t.lines);
    return t;
}

// Hostile logs can name any number of versions: those not counted apart, in one line each.
void QuestionTally::NoteVersionsLeftOut(QuestionsReport& report) const {
    for (const auto& [test, seen] : tests_)
        if (seen.runsLeft)
            report.notes.push_back(
                test + ": " + Plural(seen.runsLeft, "run", "runs") +
                " of further versions of the test file, left out of the figures: only "
                "the first " +
                Plural(seen.others, "other version is", "other versions are") + " counted apart");
    if (runsLeft_)
        report.notes.push_back(Plural(runsLeft_, "run", "runs") +
                               " of further tests, left out of the figures: only the first " +
                               std::to_string(OthersInAll) +
                               " versions that differ from their test file are counted apart");
}

QuestionsReport QuestionTally::Report(const std::string& folder) const {
    QuestionsReport report;
    std::string lastTest;
    TestVersion now;
    std::vector<TestEntry> entries;
    bool haveFile = false;
    std::vector<TestQuestions> older; // a test's other versions, after its current one
    auto flushOlder = [&] {
        for (auto& t : older) report.tests.push_back(std::move(t));
        older.clear();
    };
    for (const auto& [key, v] : versions_) {
        const auto& [test, size, crc] = key;
        if (test != lastTest) {
            flushOlder();
            lastTest = test;
            entries.clear();
            // The file read when the test's first run was counted, where it was looked for
            // in this folder.
            auto seen = folder_.empty() || folder != folder_ ? tests_.end() : tests_.find(test);
            if (seen != tests_.end()) {
                haveFile = seen->second.file.has_value();
                now = seen->second.file.value_or(TestVersion{});
                entries = seen->second.entries;
            } else {
                haveFile = LoadTest(folder, test, now, entries);
            }
            if (!haveFile)
                report.notes.push_back("no test file " + test + ".TST in " + folder +
                                       ": its questions are shown by number only");
        }
        TestQuestions t = QuestionsOf(folder, test, {size, crc}, v, haveFile, now, entries);
        if (t.current) {
            report.tests.push_back(std::move(t));
            continue;
        }
        report.notes.push_back(test + ": " + Plural(v.runs, "run", "runs") +
                               " of another version of the test file (" + VersionText(t.version) +
                               "), counted apart" + (t.kept.empty() ? "" : KeptNote(t)));
        older.push_back(std::move(t));
    }
    flushOlder();
    NoteVersionsLeftOut(report);
    return report;
}

bool TallyAnswerLog(const std::string& file, const std::string& folder, const std::string& test,
                    SinceFilter& since, UntilFilter& until, QuestionsReport& report,
                    LogReading& reading, std::string& error) {
    AnswerReader reader;
    if (!reader.Open(file, error)) return false;
    QuestionTally tally(folder);
    std::unordered_set<std::string> taken;            // NameKey, a zero byte, the test
    std::map<std::string, LeftEarlyCounts> leftEarly; // by test
    std::string key, student, runTest;                // their room kept from run to run
    AnswerRun left;
    SeenNameFields seen;
    LeftEarlyCounts* leftCounts = nullptr; // runTest's, once it has a run left early
    CountedStr<8> lastTest{};              // the test name field that runTest was made of
    bool haveTest = false, dated = since.on || until.on; // neither keeps or counts a run when off
    while (const AnswerRecord* r = reader.NextRecord()) {
        // A few records on, where its slot's line will have come in by then.
        if (const AnswerRecord* ahead = reader.Ahead(4)) seen.Prefetch(*ahead, reader.Number() + 4);
        if (!haveTest || std::memcmp(&lastTest, &r->TestName, sizeof lastTest) != 0) {
            AssignFieldText(runTest, r->TestName.ch, r->TestName.Length());
            std::memcpy(&lastTest, &r->TestName, sizeof lastTest);
            leftCounts = nullptr;
            haveTest = true;
        }
        if (!(test.empty() || UpperIs(runTest, test))) continue;
        if (dated) {
            DateTime start = AnswerStart(*r);
            if (!since.Keep(&start) || !until.Keep(&start)) continue;
        }
        bool first = false;
        if (r->status == RunCompleted) {
            if (!seen.Seen(*r, reader.Number())) {
                AssignFieldText(student, r->StudentName.ch, r->StudentName.Length());
                key.clear();
                AppendNameKey(key, student);
                key += '\0';
                key += runTest;
                first = taken.insert(key).second;
            }
        } else if (leftCounts ||
                   (leftEarly.size() < MaxLeftEarlyTests || leftEarly.count(runTest))) {
            if (!leftCounts) leftCounts = &leftEarly[runTest];
            FillRunEnding(*r, left);
            leftCounts->Add(left);
        }
        tally.Add(*r, runTest, first);
    }
    report = tally.Report(folder);
    for (const auto& [name, counts] : leftEarly)
        report.notes.push_back(name + ": " + counts.Line() +
                               "; their answers up to then are counted");
    if (!test.empty() && report.tests.empty())
        report.notes.push_back("no answers for the test " + test);
    if (since.on || until.on) report.notes.push_back(DatesNote(since, until, "run", "runs", false));
    reading = reader.Reading();
    return true;
}

} // namespace ktool
