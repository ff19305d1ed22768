// The join of the two logs. The answers log holds a run from its first question on, so its
// completed runs lie in the order they started, not in the order their results were stored;
// each says how long the answers log was at its store, which puts the stores back in order.
// Along that order a score record number that goes back down (or comes again: a log numbers
// each record once) marks a score log begun anew: what lies before it belongs to an earlier
// log and is never joined.
#include "runs.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <algorithm>
#include <cstdio>
#include <tuple>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "files.h"
#include "formats/messages.h"
#include "formats/records.h"
#include "text.h"

namespace ktool {

namespace {

int RightOf(const AnswerRun& a) {
    int right = 0;
    for (const AnsweredItem& it : a.items) right += it.right;
    return right;
}

#ifdef __SSE2__
// The answers' bytes read 16 at a time from the first: which say an answer was right (the
// third of each seven, as 1), and the first n of 16 (as 0xFF), for the last piece.
struct AnswerBytes {
    alignas(16) uint8_t right[22][16];
    alignas(16) uint8_t first[17][16];
};
constexpr AnswerBytes MakeAnswerBytes() {
    AnswerBytes t{};
    for (int i = 0; i < 22 * 16; i++) t.right[i / 16][i % 16] = i % 7 == 2;
    for (int n = 0; n <= 16; n++)
        for (int i = 0; i < n; i++) t.first[n][i] = 0xFF;
    return t;
}
constexpr AnswerBytes Answered = MakeAnswerBytes();
#endif

// The same of a sound record, as FillAnswerRun would decode it.
int RightOf(const AnswerRecord& r) {
#ifdef __SSE2__
    // Each piece adds 1 in the byte of each right answer: at most 22 in a byte.
    auto load = [](const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); };
    const uint8_t* items = &r.items[0].record;
    int bytes = r.shownCount * int(sizeof(AnswerItem)), j = 0;
    __m128i sum = _mm_setzero_si128(), zero = _mm_setzero_si128();
    auto add = [&](__m128i keep) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(items + 16 * j));
        sum = _mm_add_epi8(sum, _mm_andnot_si128(_mm_cmpeq_epi8(b, zero), keep));
    };
    for (; 16 * j + 16 <= bytes; j++) add(load(Answered.right[j]));
    if (int rest = bytes - 16 * j)
        add(_mm_and_si128(load(Answered.right[j]), load(Answered.first[rest])));
    sum = _mm_sad_epu8(sum, zero);
    return _mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4);
#else
    int right = 0;
    for (int i = 0; i < r.shownCount; i++) right += r.items[i].right != 0;
    return right;
#endif
}

std::string FileIn(const std::string& folder, const char* name) {
    std::string found = FindDosName(folder, name);
    return found.empty() ? "" : JoinPath(folder, found);
}

// "SIGTERM", or "signal 77" for one without a name.
std::string SignalName(int sig) {
    const char* name = sigabbrev_np(sig);
    return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

} // namespace

RunEnd RunEnd::Of(const AnswerRun& a) {
    RunEnd e;
    e.status = a.status;
    e.ending = a.ending;
    e.signalNo = a.signalNo;
    e.endedAt = a.endedAt;
    e.storeCode = a.storeCode;
    return e;
}

namespace {
// How a sound record's run ended, as FillRunEnding reads it (inlined where the join reads it).
__attribute__((always_inline)) inline RunEnd EndOf(const AnswerRecord& r) {
    RunEnd e; // version 1 says no more than the status
    e.status = r.status;
    if (r.version < 2) return e;
    e.ending = r.ending;
    e.signalNo = r.signalNo;
    e.endedAt = r.endedAt;
    e.storeCode = LoadLe16(r.storeCode);
    return e;
}
} // namespace

RunEnd RunEnd::Of(const AnswerRecord& r) {
    return EndOf(r);
}

std::string EndingText(const AnswerRun& a) {
    return EndingText(RunEnd::Of(a), int(a.items.size()), a.questionCount, RightOf(a), a.start.hour,
                      a.start.minute);
}

std::string EndingText(const RunEnd& a, int shown, int questions, int right, int startHour,
                       int startMinute) {
    std::string at = "at question " + std::to_string(shown) + " of " + std::to_string(questions);
    switch (a.status) {
    case RunCompleted:
        return "";
    case RunAbandoned:
        return "Esc " + at;
    case RunInProgress: {
        char hm[8];
        std::snprintf(hm, sizeof hm, "%02d:%02d", startHour, startMinute);
        return std::string("started ") + hm + ", never finished";
    }
    case RunNotStored: {
        std::string message = MessageText(int16_t(a.storeCode));
        if (!message.empty()) message[0] = char(std::tolower((unsigned char)message[0]));
        return "result not stored: " + message;
    }
    default:
        break;
    }
    std::string how = a.ending == EndBreakKey ? "Ctrl+C"
                      : a.ending == EndSignal ? SignalName(a.signalNo)
                                              : "terminal closed";
    if (a.endedAt == AtRating) {
        long h = PercentHundredths(right, shown);
        char percent[32];
        std::snprintf(percent, sizeof percent, "%ld.%02ld", h / 100, h % 100);
        return how + " at the rating: " + percent + ", not stored";
    }
    return how + " " + at;
}

std::string ScoreLogIn(const std::string& folder) {
    return FileIn(folder, ScoreLogName);
}

std::string AnswerLogIn(const std::string& folder) {
    return FileIn(folder, AnswerLogName);
}

std::vector<std::string> ClassReading::Notes() const {
    std::vector<std::string> notes;
    if (!answersLog) return notes;
    if (withoutAnswers)
        notes.push_back(Plural(withoutAnswers, "result has", "results have") +
                        " no answers record (no date)");
    if (earlierLog)
        notes.push_back(Plural(earlierLog, "answers record is", "answers records are") +
                        " of an earlier score log (the record numbers begin again); never joined");
    if (long long other = unmatched - earlierLog)
        notes.push_back(Plural(other, "answers record of a completed run fits",
                               "answers records of completed runs fit") +
                        " no result: another student, test or percentage, or no such record; "
                        "never joined");
    if (answers.damaged)
        notes.push_back(
            Plural(answers.damaged, "damaged answers record", "damaged answers records") +
            " skipped");
    if (!since.empty()) notes.push_back(since);
    return notes;
}

std::vector<std::string> ClassReading::ScoresNotes() const {
    std::vector<std::string> notes = Notes();
    if (leftEarly.all) notes.push_back(leftEarly.Line() + ", none of them a result");
    return notes;
}

void LeftEarlyCounts::Add(const AnswerRun& a) {
    Add(RunEnd::Of(a));
}

void LeftEarlyCounts::Add(const RunEnd& a) {
    all++;
    if (a.status == RunAbandoned)
        abandoned++;
    else if (a.status == RunInProgress)
        unfinished++;
    else if (a.status == RunNotStored)
        notStored++;
    else if (a.ending == EndBreakKey)
        breakKey++;
    else if (a.ending == EndSignal)
        signalled++;
    else
        terminalGone++;
}

std::string LeftEarlyCounts::Line() const {
    if (!all) return "";
    std::string how;
    auto add = [&](long long n, const char* what) {
        if (n) how += (how.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(abandoned, "with Esc");
    add(breakKey, "by Ctrl+C");
    add(signalled, "by a signal");
    add(terminalGone, "by the terminal closing");
    add(notStored, "with the result not stored");
    add(unfinished, "never finished");
    return Plural(all, "run left early", "runs left early") + " (" + how + ")";
}

bool SinceFilter::Keep(const DateTime* start) {
    if (!on) return true;
    long long& counter = !start ? undated : start->Key() < since.Key() ? earlier : kept;
    counter++;
    return &counter == &kept;
}

std::string SinceFilter::Note(const char* one, const char* many, bool canBeUndated) const {
    std::string note = Plural(kept, one, many) + " since " + since.Date() +
                       "; left out: " + Plural(earlier, "earlier one", "earlier ones");
    if (canBeUndated) note += ", " + Plural(undated, "without a date", "without a date");
    return note;
}

std::string SinceFilter::NoDates(const std::string& folder, const char* option) {
    return std::string(option) + " needs the dates of the answers log " +
           JoinPath(folder, AnswerLogName) + ", and there is none";
}

std::vector<std::string> ClassReading::Problems() const {
    std::vector<std::string> all = scoreProblems;
    all.insert(all.end(), answers.problems.begin(), answers.problems.end());
    return all;
}

static_assert(sizeof(ClassJoin::Seen) == 32, "a run of the answers log kept in 32 bytes");

// The students and tests of the answers log, each pair once: few, however many its records.
// Told apart by the record's bytes of the two texts (those past a text's length as zeros):
// bytes alike read alike, so a pair is decoded once, when first met. In slots of 1 + an index
// of pairs (0: free) by the bytes' hash, at most half full.
struct ClassJoin::Names {
    struct Key {
        alignas(16) uint64_t w[6]; // the name's five words, the test's
        bool operator==(const Key& o) const {
#ifdef __SSE2__
            auto same = [&](int i) {
                return _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(w + i)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(o.w + i)));
            };
            return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(same(0), same(2)), same(4))) ==
                   0xFFFF;
#else
            uint64_t differ = 0;
            for (int i = 0; i < 6; i++) differ |= w[i] ^ o.w[i];
            return !differ;
#endif
        }
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<Key> keys;       // of pairs, one for one
    std::vector<uint32_t> after; // of pairs: the pair of the record after its last
    uint32_t last = UINT32_MAX;  // the pair of the last record looked up by its successor
    std::vector<uint32_t> slots = std::vector<uint32_t>(64);
    // Of the fields of a student and a test (an answers record's, or a score record's, which
    // read as the same texts where their keys are alike).
    static Key KeyOf(const CountedStr<40>& studentName, const CountedStr<8>& testName) {
        Key k;
#ifdef __SSE2__
        // Each byte kept where its place is below its text's length.
        auto put = [&](int i, __m128i bytes, __m128i lengths, __m128i places) {
            _mm_store_si128(reinterpret_cast<__m128i*>(k.w + i),
                            _mm_and_si128(bytes, _mm_cmpgt_epi8(lengths, places)));
        };
        auto load = [](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        const uint8_t* name = studentName.ch;
        __m128i nameLength = _mm_set1_epi8(char(studentName.Length())),
                places = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        put(0, load(name), nameLength, places);
        put(2, load(name + 16), nameLength, _mm_add_epi8(places, _mm_set1_epi8(16)));
        put(4,
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(name + 32)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(testName.ch))),
            _mm_unpacklo_epi64(nameLength, _mm_set1_epi8(char(testName.Length()))),
            _mm_setr_epi8(32, 33, 34, 35, 36, 37, 38, 39, 0, 1, 2, 3, 4, 5, 6, 7));
#else
        std::memcpy(k.w, studentName.ch, 40);
        for (int i = 0; i < 5; i++) k.w[i] &= FirstBytes(studentName.Length() - 8 * i);
        k.w[5] = Word(testName.ch) & FirstBytes(testName.Length());
#endif
        return k;
    }
    static Key KeyOf(const AnswerRecord& r) {
        return KeyOf(r.StudentName, r.TestName);
    }
    // The pair of the record's names: likely the pair guess, which is then not looked up.
    uint32_t Of(const AnswerRecord& r, uint32_t guess) {
        Key k = KeyOf(r);
        return guess < keys.size() && keys[guess] == k ? guess : Of(k, r);
    }
    // The same of the records of a log in turn, guessed: the pair that came after the last
    // record's pair the time before (a class's runs come in an order that repeats), else the
    // last record's pair again (a run left early, then run again).
    uint32_t Of(const AnswerRecord& r) {
        Key k = KeyOf(r);
        if (last >= keys.size()) return last = Of(k, r);
        if (keys[after[last]] == k) return last = after[last];
        if (keys[last] == k) return last;
        uint32_t found = Of(k, r);
        after[last] = found;
        return last = found;
    }
    uint32_t Of(const Key& k, const AnswerRecord& r) {
        if (pairs.size() * 2 >= slots.size()) { // grown, every pair placed anew
            slots.assign(slots.size() * 2, 0);
            for (uint32_t i = 0; i < keys.size(); i++) slots[Free(keys[i])] = i + 1;
        }
        size_t at = SlotOf(k);
        for (; slots[at]; at = (at + 1) & (slots.size() - 1))
            if (keys[slots[at] - 1] == k) return slots[at] - 1;
        keys.push_back(k);
        after.push_back(0);
        auto& [student, test] = pairs.emplace_back();
        AssignFieldText(student, r.StudentName.ch, r.StudentName.Length());
        AssignFieldText(test, r.TestName.ch, r.TestName.Length());
        slots[at] = uint32_t(pairs.size());
        return slots[at] - 1;
    }
    // The words multiplied apart, so that the products do not wait on one another.
    size_t SlotOf(const Key& k) const {
        constexpr uint64_t Odd = 0x9E3779B97F4A7C15u;
        uint64_t h = k.w[0] * Odd + k.w[1] * (Odd + 2) + k.w[2] * (Odd + 4) + k.w[3] * (Odd + 6) +
                     k.w[4] * (Odd + 8) + k.w[5] * (Odd + 10);
        return size_t(h >> 32) & (slots.size() - 1);
    }
    size_t Free(const Key& k) const {
        size_t at = SlotOf(k);
        while (slots[at]) at = (at + 1) & (slots.size() - 1);
        return at;
    }
};

namespace {
constexpr size_t HugePage = size_t(2) << 20;
}

void* BigRoomAllocate(size_t bytes) {
    if (bytes < HugePage) return ::operator new(bytes);
    size_t pages = (bytes + HugePage - 1) / HugePage;
    void* room = std::aligned_alloc(HugePage, pages * HugePage);
    if (!room) throw std::bad_alloc();
    madvise(room, pages * HugePage, MADV_HUGEPAGE); // a wish: else the room has small pages
    return room;
}

void BigRoomFree(void* room, size_t bytes) {
    if (bytes < HugePage)
        ::operator delete(room);
    else
        std::free(room);
}

ClassJoin::ClassJoin(ClassReading& reading, bool wholeAnswers, bool views)
    : reading_(reading), whole_(wholeAnswers), views_(views), scores_(sizeof(ScoreRecord)) {}

ClassJoin::~ClassJoin() {
    if (fd_ >= 0) close(fd_);
}

bool ClassJoin::Open(const std::string& scorePath, const std::string& answersPath,
                     std::string& error) {
    if (!OpenRecordFile(scores_, scorePath, error)) {
        error = "cannot read " + scorePath + ": " + error;
        return false;
    }
    reading_.answersLog = !answersPath.empty();
    if (!reading_.answersLog) return true;
    names_ = std::make_unique<Names>();
    // The one pass over the answers log: the runs left early counted and kept, and the
    // completed runs' claims of the current score log, sorted by the number they name (of two
    // with one number, the later store only). Claims of an earlier log are counted.
    AnswerReader answers;
    if (!answers.Open(answersPath, error) ||
        (whole_ && (fd_ = OpenRegularFile(answersPath, error, nullptr)) < 0)) {
        error = "cannot read " + answersPath + ": " + error;
        return false;
    }
    // Room for every record of a log of a usual size at once, among the claims and among the
    // runs left early, so that neither is copied as it grows (room never used takes no
    // memory); a bigger log grows as it is read.
    struct stat st {};
    if (stat(answersPath.c_str(), &st) == 0 && st.st_size > 0) {
        size_t records = std::min<size_t>(size_t(st.st_size) / AnswerRecordSize, 1u << 22);
        claims_.reserve(records);
        leftEarly_.reserve(records);
    }
    while (const AnswerRecord* record = answers.NextRecord()) {
        Seen s = SeenOf(*record, answers.Number(), NoNames);
        if (record->status != RunCompleted) {
            reading_.leftEarly.Add(s.how);
            leftEarly_.push_back(s);
        } else
            claims_.push_back(s);
    }
    reading_.unmatched = (long long)claims_.size(); // less those joined, once joined
    reading_.answers = answers.Reading();
    auto& claims = claims_;
    // Sorted in place: of claims alike, the earlier record first, as a stable sort keeps them.
    // A log written by one program at a time is in that order already, and is left so.
    auto byStore = [](const Seen& x, const Seen& y) {
        return std::tie(x.order, x.number, x.index) < std::tie(y.order, y.number, y.index);
    };
    if (!std::is_sorted(claims.begin(), claims.end(), byStore))
        std::sort(claims.begin(), claims.end(), byStore);
    size_t current = 0;
    for (size_t i = 1; i < claims.size(); i++)
        if (claims[i].number <= claims[i - 1].number) current = i;
    reading_.earlierLog = (long long)current;
    claims.erase(claims.begin(), claims.begin() + long(current));
    // What is left has numbers that rise from claim to claim: the order of the results.
    auto last = std::unique(claims.rbegin(), claims.rend(),
                            [](const Seen& x, const Seen& y) { return x.number == y.number; });
    claims.erase(claims.begin(), last.base());
    Advanced();
    return true;
}

void ClassJoin::Advanced() {
    leftAt_ = nextLeft_ < leftEarly_.size() ? leftEarly_[nextLeft_].index : LLONG_MAX;
    claimAt_ = nextClaim_ < claims_.size() ? claims_[nextClaim_].number : LLONG_MAX;
}

// What the join keeps of a sound record, number number of the log, read from its bytes as
// FillAnswerRun decodes them, its names found by its bytes.
ClassJoin::Seen ClassJoin::SeenOf(const AnswerRecord& r, long long number, uint32_t names) {
    Seen s;
    s.index = uint32_t(number - 1);
    s.names = names == NoNames ? names_->Of(r) : names_->Of(r, names);
    s.year = LoadLe16(r.start.year); // the start as AnswerStart reads it
    s.month = r.start.month;
    s.day = r.start.day;
    s.hour = r.start.hour;
    s.minute = r.start.minute;
    s.second = r.start.second;
    s.right = uint8_t(RightOf(r));
    s.shown = r.shownCount;
    s.questions = r.questionCount;
    s.how = EndOf(r);
    if (r.status != RunCompleted) return s;
    s.number = LoadLe32(r.scoreRecordNo);
    uint32_t atStore = r.version < 2 ? 0 : LoadLe32(r.logRecords);
    s.order = atStore ? atStore : uint32_t(number);
    return s;
}

// The answers record at index read again, in a window of many records read at once; null
// when it cannot be read or is not sound.
const AnswerRecord* ClassJoin::Whole(uint32_t index) {
    constexpr long long Window = 256;
    if (windowFrom_ < 0 || index < windowFrom_ || index >= windowFrom_ + windowRecords_) {
        // The joined result's record, still to be handed out, kept before the window moves.
        if (joinedRecord_ && joinedRecord_ != held_.get()) {
            if (!held_) held_ = std::make_unique<AnswerRecord>();
            std::memcpy(held_.get(), joinedRecord_, sizeof(AnswerRecord));
            joinedRecord_ = held_.get();
        }
        window_.resize(size_t(Window) * AnswerRecordSize);
        ssize_t got = pread(fd_, window_.data(), window_.size(), off_t(index) * AnswerRecordSize);
        windowFrom_ = index;
        windowRecords_ = got > 0 ? got / AnswerRecordSize : 0;
        if (windowRecords_ == 0) return nullptr;
    }
    // Judged where it lies (the reason of a damaged record is said by the first pass only).
    const auto* record = reinterpret_cast<const AnswerRecord*>(
        window_.data() + size_t(index - windowFrom_) * AnswerRecordSize);
    return SoundAnswerRecord(*record) ? record : nullptr;
}

inline const RunBrief* ClassJoin::Brief(const Seen& s, RunBrief& b) const {
    const auto& [student, test] = names_->pairs[s.names];
    b.start = {s.year, s.month, s.day, s.hour, s.minute, s.second};
    b.student = student;
    b.test = test;
    b.how = s.how;
    b.shown = s.shown;
    b.questions = s.questions;
    b.right = s.right;
    return &b;
}

std::string RunBrief::Ending() const {
    return EndingText(how, shown, questions, right, start.hour, start.minute);
}

namespace {
// Whether a run of shown questions, right of them, gives the percentage of a result's text
// (trimmed), as the program writes it.
bool PercentFits(int right, int shown, std::string_view percentText) {
    unsigned h = unsigned(PercentHundredths(right, shown));
    size_t n = h >= 10000 ? 6 : h >= 1000 ? 5 : 4; // no leading zero but the units'
    if (percentText.size() != n || percentText[n - 3] != '.' ||
        percentText[n - 2] != char('0' + h / 10 % 10) || percentText[n - 1] != char('0' + h % 10))
        return false;
    for (size_t i = n - 3, whole = h / 100; i-- > 0; whole /= 10)
        if (percentText[i] != char('0' + whole % 10)) return false;
    return true;
}
} // namespace

// Whether the claim can only be the result of record: the same student and test, and the
// percentage its answers give. The names are alike where the record's bytes of them give the
// key of the claim's (texts read from bytes alike are alike), else as texts. With whole
// answers, the record as it is now is judged.
bool ClassJoin::Fits(const Seen& claim, const ScoreRecord& record, std::string_view student,
                     std::string_view test, std::string_view percentText) {
    const Seen* s = &claim;
    const AnswerRecord* r = nullptr;
    if (whole_) {
        if (!(r = Whole(claim.index))) return false;
        now_ = SeenOf(*r, claim.index + 1, claim.names);
        s = &now_;
        if (r->status != RunCompleted || now_.number != uint32_t(k_)) return false;
    }
    if (!PercentFits(s->right, s->shown, percentText)) return false;
    if (!(Names::KeyOf(record.StudentName, record.TestName) == names_->keys[s->names])) {
        const auto& [claimStudent, claimTest] = names_->pairs[s->names];
        if (student != claimStudent || test != claimTest) return false;
    }
    Brief(*s, brief_);
    joinedRecord_ = r;
    joinedNumber_ = claim.index + 1;
    return true;
}

inline const ClassRun* ClassJoin::Result() {
    out_ = {inPlace_ ? nullptr : &row_, nullptr, nullptr, inPlace_ ? &view_ : nullptr};
    return &out_;
}

const ClassRun* ClassJoin::LeftEarly() {
    while (nextLeft_ < leftEarly_.size() && leftEarly_[nextLeft_].index < flushTo_) {
        const Seen& s = leftEarly_[nextLeft_++];
        Advanced();
        out_ = {};
        if (!whole_) {
            out_.brief = Brief(s, leftBrief_);
            return &out_;
        }
        const AnswerRecord* r = Whole(s.index);
        if (!r || r->status == RunCompleted) continue;
        out_.record = r;
        out_.brief = Brief(SeenOf(*r, s.index + 1, s.names), leftBrief_);
        if (!views_) {
            FillAnswerRun(*r, left_);
            left_.number = s.index + 1;
            out_.answers = &left_;
        }
        return &out_;
    }
    return nullptr;
}

// The joined result, with its answers record where those are read again.
void ClassJoin::Joined(ClassRun& out) {
    out.brief = &brief_;
    if (!whole_) return;
    out.record = joinedRecord_;
    joinedRecord_ = nullptr;
    if (views_) return;
    FillAnswerRun(*out.record, run_);
    run_.number = joinedNumber_;
    out.answers = &run_;
}

const ClassRun* ClassJoin::Next() {
    if (done_) return nullptr;
    if (leftAt_ < flushTo_)
        if (const ClassRun* left = LeftEarly()) return left;
    if (pending_) { // the joined result, after the runs left early that started before it
        pending_ = false;
        Result();
        Joined(out_);
        return &out_;
    }
    return Took(scores_.Next());
}

const ClassRun* ClassJoin::Took(const uint8_t* bytes) {
    if (!bytes) {
        flushTo_ = LLONG_MAX;
        if (const ClassRun* left = LeftEarly()) return left;
        Finish();
        return nullptr;
    }
    k_++;
    inPlace_ = views_ && ViewScoreRecord(bytes, int(k_), view_);
    if (!inPlace_) DecodeScoreRecord(bytes, int(k_), row_, reading_.scoreProblems);
    // The claims are sorted by the result they name, and the results come in order.
    while (claimAt_ < k_) {
        nextClaim_++;
        Advanced();
    }
    const Seen* claim = claimAt_ == k_ ? &claims_[nextClaim_] : nullptr;
    if (claim &&
        (inPlace_ ? Fits(*claim, *view_.raw, view_.student, view_.test, view_.percentText)
                  : Fits(*claim, row_.raw, row_.student, row_.test, Trim(row_.percentText)))) {
        joined_++;
        flushTo_ = claim->index;
        if (leftAt_ >= flushTo_) { // no run left early before it
            Result();
            Joined(out_);
            return &out_;
        }
        if (const ClassRun* left = LeftEarly()) {
            pending_ = true;
            return left;
        }
        Result();
        Joined(out_);
        return &out_;
    }
    reading_.withoutAnswers++;
    return Result();
}

void ClassJoin::Finish() {
    done_ = true;
    reading_.results = k_;
    reading_.unmatched -= joined_;
    if (!scores_.Error().empty())
        reading_.scoreProblems.push_back("read error: " + scores_.Error());
    if (scores_.TailBytes())
        reading_.scoreProblems.push_back(PartialScoreTail(scores_.TailBytes(), size_t(k_)));
}

bool ReadClass(const std::string& scorePath, const std::string& answersPath,
               const std::function<void(const ClassRun&)>& each, ClassReading& reading,
               std::string& error) {
    return ForEachRun(scorePath, answersPath, true, each, reading, error);
}

bool WriteClassScores(const std::string& file, const std::string& answers, SinceFilter& since,
                      ScoresWriter& writer, ClassReading& reading, std::string& error) {
    // The latest runs left early, kept as briefs in a ring and put in words once at the end:
    // their names stay in the join's names, which do not change while it runs.
    std::vector<RunBrief> latest(MaxLeftEarlyLines);
    auto add = [&](const auto& row, const DateTime* start) {
        if (since.on && !since.Keep(start)) return; // without a filter, kept uncounted
        writer.Add(row, start);
    };
    auto each = [&](const ClassRun& run) {
        if (!run.score && !run.view) {
            const RunBrief& a = *run.brief;
            if (since.on && a.start.Key() < since.since.Key()) return;
            latest[size_t(reading.leftEarlyKept++ % (long long)MaxLeftEarlyLines)] = a;
            return;
        }
        const DateTime* start = run.brief ? &run.brief->start : nullptr;
        if (run.view)
            add(*run.view, start);
        else
            add(*run.score, start);
    };
    ClassJoin join(reading, false, true);
    if (!join.Open(file, answers, error)) return false;
    auto plain = [&](const ScoreView& view) { add(view, nullptr); };
    while (const ClassRun* run = join.Next(plain)) each(*run);
    size_t kept = size_t(std::min<long long>(reading.leftEarlyKept, MaxLeftEarlyLines));
    for (size_t i = 0; i < kept; i++) {
        const RunBrief& a = latest[size_t((reading.leftEarlyKept - (long long)kept + (long long)i) %
                                          (long long)MaxLeftEarlyLines)];
        reading.leftEarlyLines.push_back(a.start.Text() + "  " + std::string(a.student) + "  " +
                                         std::string(a.test) + "  " + a.Ending());
    }
    if (since.on) reading.since = since.Note("result", "results", true);
    writer.Finish(reading.ScoresNotes(), reading.Problems());
    return true;
}

} // namespace ktool
