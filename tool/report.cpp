// The class report's figures, gathered from a class folder's logs in one pass (the pages that
// show them are made in reportpage.cpp).
#include "report.h"

#include <dirent.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "files.h"
#include "text.h"

namespace ktool {

PackedTime PackedTime::Of(const DateTime& t) {
    return {uint16_t(t.year), uint8_t(t.month),  uint8_t(t.day),
            uint8_t(t.hour),  uint8_t(t.minute), uint8_t(t.second)};
}

DateTime PackedTime::Time() const {
    return {year, month, day, hour, minute, second};
}

std::string_view PackedTime::Text(char (&to)[16]) const {
    char* at = to;
    auto two = [&at](unsigned v) {
        std::memcpy(at, &TwoDigits[v % 100 * 2], 2);
        at += 2;
    };
    two(year / 100u);
    two(year);
    *at++ = '-';
    two(month);
    *at++ = '-';
    two(day);
    *at++ = ' ';
    two(hour);
    *at++ = ':';
    two(minute);
    return {to, size_t(at - to)};
}

static_assert(sizeof(ClassReport::KeptRun) == 16, "a run without answers kept in 16 bytes");

ClassReport::RunSlot ClassReport::Slot(const KeptRun& k) const {
    RunSlot r;
    std::memcpy(r.percent, k.percent, sizeof r.percent);
    r.test = k.test;
    r.dated = k.dated;
    r.abandoned = k.abandoned;
    if (k.detail != NoDetail) static_cast<RunDetail&>(r) = details[k.detail];
    return r;
}

namespace {

// The detail of a student's kept run, cleared: one given up before, or a new one.
ClassReport::RunDetail& DetailOf(ClassReport& report, ClassReport::KeptRun& k) {
    if (report.freeDetails.empty()) {
        k.detail = uint32_t(report.details.size());
        return report.details.emplace_back();
    }
    k.detail = report.freeDetails.back();
    report.freeDetails.pop_back();
    return report.details[k.detail] = {};
}

uint32_t NewBlock(ClassReport& report) {
    if (report.freeBlocks != ClassReport::NoBlock) {
        uint32_t b = report.freeBlocks;
        report.freeBlocks = report.blocks[b].next;
        report.blocks[b].next = ClassReport::NoBlock;
        return b;
    }
    report.blocks.emplace_back();
    return uint32_t(report.blocks.size() - 1);
}

// The student's RunsShownPerStudent kept runs moved from their blocks to a ring of their own,
// oldest first; the blocks go back to the pool.
[[gnu::noinline]] void ToRing(ClassReport& report, ClassReport::Student& s) {
    s.ring = uint32_t(report.rings.size() / RunsShownPerStudent);
    int left = s.kept;
    for (uint32_t b = s.first; b != ClassReport::NoBlock && left > 0;) {
        ClassReport::RunBlock& block = report.blocks[b];
        for (int i = 0; i < ClassReport::SlotsPerBlock && left > 0; i++, left--)
            report.rings.push_back(block.slots[i]);
        uint32_t next = block.next;
        block.next = report.freeBlocks;
        report.freeBlocks = b;
        b = next;
    }
    s.first = s.last = ClassReport::NoBlock;
    s.next = 0;
    s.head = 0;
}

// The student's next slot for a run, cleared: in their blocks while they have fewer than
// RunsShownPerStudent, then in their ring, where the oldest gives way (and its detail).
[[gnu::always_inline]] inline ClassReport::KeptRun& Keep(ClassReport& report,
                                                         ClassReport::Student& s) {
    if (s.ring == ClassReport::NoRing && s.kept == RunsShownPerStudent) ToRing(report, s);
    if (s.ring != ClassReport::NoRing) {
        ClassReport::KeptRun& slot =
            report.rings[size_t(s.ring) * RunsShownPerStudent + size_t(s.head)];
        s.head = s.head + 1 < RunsShownPerStudent ? s.head + 1 : 0;
        s.earlier++;
        if (slot.detail != ClassReport::NoDetail) report.freeDetails.push_back(slot.detail);
        slot = {};
        return slot;
    }
    constexpr int Slots = ClassReport::SlotsPerBlock;
    int at = s.next;
    s.next = at + 1 < Slots ? at + 1 : 0;
    if (at == 0) { // a student's first run starts a block too
        uint32_t b = NewBlock(report);
        if (s.last == ClassReport::NoBlock)
            s.first = b;
        else
            report.blocks[s.last].next = b;
        s.last = b;
    }
    ClassReport::KeptRun& slot = report.blocks[s.last].slots[at];
    slot = {};
    s.kept++;
    return slot;
}

// The slot Keep takes for the student, asked of memory at once: a student's runs lie far
// apart in a log, and the slot (in a ring, the oldest run's) would otherwise wait.
inline void Prefetch(const ClassReport& report, const ClassReport::Student& s) {
    if (s.ring != ClassReport::NoRing)
        __builtin_prefetch(&report.rings[size_t(s.ring) * RunsShownPerStudent + size_t(s.head)]);
    else if (s.last != ClassReport::NoBlock)
        __builtin_prefetch(&report.blocks[s.last].slots[s.next]);
}

uint16_t TestIndex(ClassReport& report, const std::string& test) {
    auto [at, fresh] = report.testIndex.try_emplace(test, uint16_t(report.tests.size()));
    if (fresh) report.tests.push_back({test, {}});
    return at->second;
}

// What a run's answers give its line and its review: the questions answered, and the wrong
// ones with their keys, a question's key '1' to '4' (0: none), its mark 0 or 1.
struct Answered {
    int answered = 0;
    uint64_t wrong = 0;
    uint8_t keys[64] = {}; // question q's key at q-1, where it was answered wrong (under 16)
};

// In one pass and without branches: right and wrong answers come in no order a guess could
// follow. Each answer adds its key to its own question's byte (nothing where it is not
// wrong), so that no answer waits on the store of the one before.
void AnswersOf(const AnswerRecord& a, Answered& out) {
    int answered = 0;
    uint64_t wrongs = 0;
    for (int i = 0; i < a.shownCount; i++) {
        const AnswerItem& it = a.items[i];
        unsigned q = it.record - 1u;
        unsigned key = it.key ? unsigned(it.key - '0') : 0;
        answered += it.key != 0;
        bool wrong = !it.right && key != 0 && q < 50;
        wrongs |= uint64_t(wrong) << (q & 63);
        out.keys[q & 63] |= uint8_t(wrong ? key : 0);
    }
    out.answered = answered;
    out.wrong = wrongs;
}

// The latest completed run's wrong answers, kept for the review sheet, from its sound record.
void Review(ClassReport::Cell& c, const AnswerRecord& a, const Answered& got) {
    c.reviewed = true;
    c.unseen = false;
    c.reviewVersion = {LoadLe32(a.testSize), LoadLe32(a.testCrc)};
    c.wrong = got.wrong;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight keys at a time, each under 16: every pair's two in one byte, the four bytes
        // made of them side by side.
        uint8_t packed[sizeof got.keys / 2];
        for (size_t w = 0; w < sizeof packed / 4; w++) {
            uint64_t x = Word(got.keys + 8 * w);
            x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
            x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
            auto four = uint32_t(x | x >> 16);
            std::memcpy(packed + 4 * w, &four, 4);
        }
        std::memcpy(c.keys, packed, sizeof c.keys);
    } else {
        for (size_t i = 0; i < sizeof c.keys; i++)
            c.keys[i] = uint8_t(got.keys[2 * i] | got.keys[2 * i + 1] << 4);
    }
}

// A run's result as the report reads it, from a row or from a record read in place: its
// texts, its percentage where it reads as one, and the record's bytes.
struct Result {
    std::string_view student, test, percentText;
    std::optional<double> percent;
    const ScoreRecord* raw = nullptr;
    static bool Of(const ClassRun& run, Result& r) {
        if (run.view) {
            r = {run.view->student, run.view->test, run.view->percentText, run.view->percent,
                 run.view->raw};
            return true;
        }
        if (!run.score) return false;
        r = {run.score->student, run.score->test, run.score->percentText, run.score->percent,
             &run.score->raw};
        return true;
    }
};

// The run's student, keyed in key: named as their first result writes the name, or as their
// first run left early does while they have no result.
ClassReport::Student& StudentOf(ClassReport& report, const Result* score, const ClassRun& run,
                                std::string& key) {
    key.clear();
    AppendNameKey(key, score ? score->student : run.brief->student);
    return report.students[key];
}

void Name(ClassReport::Student& s, const Result* score, const ClassRun& run) {
    bool result = score && score->percent;
    if (s.name.empty() || (result && !s.nameFromScores)) {
        s.name = std::string(Trim(score ? score->student : run.brief->student));
        s.nameFromScores = result;
    }
}

// Values of record fields met before, by the field's bytes as stored (its length byte and
// all its room), in slots found by a hash of them: a field like an earlier one is neither
// decoded nor folded nor looked up by its text again. Bytes alike are texts alike. The slots
// grow with the fields met, up to MaxSlots; past half of those the rest are looked up by
// their texts.
template <size_t N, class Value, size_t MaxSlots> class SeenFields {
  public:
    // The value of a field met before, or null.
    [[gnu::always_inline]] Value* Find(const uint8_t* field) {
        if (mask_ == 0) return nullptr;
        Slot& at = slots_[SlotOf(field)];
        return at.used ? &at.value : nullptr;
    }
    void Add(const uint8_t* field, Value value) {
        if ((used_ + 1) * 2 > slots_.size() && !Grow()) return;
        Slot& at = slots_[SlotOf(field)];
        if (at.used) return;
        used_++;
        at = {{}, true, value};
        std::memcpy(at.bytes, field, N);
    }

  private:
    // A slot of a long field in a line of the processor's cache of its own, so that its
    // bytes are compared within one line.
    struct alignas(N > 32 ? 64 : alignof(Value)) Slot {
        uint8_t bytes[N];
        bool used = false;
        Value value{};
    };
    // The field as words of eight bytes, the last overlapping where N is no multiple of
    // eight: what the hash mixes and the comparison compares, each word at a fixed place.
    static constexpr size_t Words = (N + 7) / 8;
    static constexpr size_t At(size_t i) { return i * 8 < N - 8 ? i * 8 : N - 8; }
    template <class Each> static void EachWord(Each each) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (each(I, At(I)), ...);
        }
        (std::make_index_sequence<Words>{});
    }
    // Each word multiplied apart, so that the products do not wait on one another; the top
    // bits of their sum depend on every bit of the words.
    [[gnu::always_inline]] static size_t Hash(const uint8_t* f) {
        static_assert(N >= 8 && MaxSlots <= size_t(1) << 24);
        uint64_t h = 0;
        EachWord([&](size_t i, size_t at) { h += Word(f + at) * (0x9E3779B97F4A7C15u + 2 * i); });
        return size_t(h >> 40);
    }
    [[gnu::always_inline]] static bool Same(const uint8_t* a, const uint8_t* b) {
        uint64_t differ = 0;
        EachWord([&](size_t, size_t at) { differ |= Word(a + at) ^ Word(b + at); });
        return differ == 0;
    }
    // The first slot that is free or holds the bytes.
    [[gnu::always_inline]] size_t SlotOf(const uint8_t* field) const {
        size_t at = Hash(field) & mask_;
        while (slots_[at].used && !Same(slots_[at].bytes, field)) at = (at + 1) & mask_;
        return at;
    }
    bool Grow() {
        if (slots_.size() >= MaxSlots) return false;
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (const Slot& s : old)
            if (s.used) slots_[SlotOf(s.bytes)] = s;
        return true;
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0; // the slots less one: a power of two of them, or none
    size_t used_ = 0;
};

// A result's percentage as a run's slot keeps it: as written, trimmed, cut whole characters
// at the slot's size.
void PercentText(std::string_view percent, char (&to)[8]) {
    percent = Trim(percent);
    size_t n = std::min(percent.size(), sizeof to - 1);
    while (n < percent.size() && n > 0 && (uint8_t(percent[n]) & 0xC0) == 0x80) n--;
    std::memcpy(to, percent.data(), n);
    std::memset(to + n, 0, sizeof to - n);
}

// The percentage of the result before, by the bytes of its field: most results of a log
// repeat the one before them, whose text is then not made again.
struct LastPercent {
    // The record's last eight bytes: its percentage field and the byte before it.
    static constexpr size_t From = sizeof(ScoreRecord) - 8;
    static_assert(offsetof(ScoreRecord, Percent) >= From &&
                  offsetof(ScoreRecord, Percent) + sizeof(ScoreRecord::Percent) ==
                      sizeof(ScoreRecord));
    uint64_t bytes = 0;
    bool known = false;
    char text[8] = {};
    const char* Of(const ScoreRecord* raw, std::string_view percentText) {
        uint64_t field = Word(reinterpret_cast<const uint8_t*>(raw) + From);
        if (!known || field != bytes) {
            PercentText(percentText, text);
            bytes = field;
            known = true;
        }
        return text;
    }
};

// A result: its percentage as written and, where it reads as one, counted in the student's
// figures and the test's distribution.
[[gnu::always_inline]] inline void AddPercent(ClassReport::Cell& c, ClassReport::Distribution& d,
                                              double p) {
    c.runs++;
    c.best = std::max(c.best, p);
    c.last = p;
    d.bins[std::min(9u, unsigned(p) / 10)]++; // p is 0 to 100
    d.runs++;
}

void AddScore(ClassReport::Cell& c, ClassReport::Distribution& d, const Result& score,
              ClassReport::KeptRun& line, LastPercent& last) {
    std::memcpy(line.percent, last.Of(score.raw, score.percentText), sizeof line.percent);
    if (score.percent) AddPercent(c, d, *score.percent);
}

// A run left early: counted, and how it ended kept.
void AddLeftEarly(ClassReport::Cell& c, const RunBrief& a, ClassReport::KeptRun& kept,
                  ClassReport::RunDetail& line) {
    c.leftEarly++;
    c.abandoned += a.how.status == RunAbandoned;
    kept.abandoned = true; // its test is listed, though no run of it may be completed
    line.how = a.how;
}

// The students and tests of the results met before, by their fields' bytes: the name field
// gives the student, the test field the test, each apart, so that the slots grow with the
// students and with the tests, not with the two together.
struct SeenRecords {
    static constexpr size_t NameBytes = sizeof(ScoreRecord::StudentName);
    static constexpr size_t TestBytes = sizeof(ScoreRecord::TestName);
    // A student met before, and where their cells stood when last looked at: the cell of a
    // result is asked of memory at once, while the student is still on its way, and the
    // place is checked against the student's own before it is used.
    struct Known {
        ClassReport::Student* student = nullptr;
        uintptr_t cells = 0;
    };
    SeenFields<NameBytes, Known, 1 << 16> students;
    SeenFields<TestBytes, uint16_t, 1024> tests;
    // The test field of the result before, most often the next one's too: its first eight
    // bytes and its last, and its test.
    uint64_t lastTest = 0;
    uint8_t lastTestEnd = 0;
    uint16_t lastTestIndex = 0;
    bool lastTestKnown = false;
    [[gnu::always_inline]] uint16_t* TestOf(const uint8_t* field) {
        uint64_t w = Word(field);
        if (lastTestKnown && w == lastTest && field[TestBytes - 1] == lastTestEnd)
            return &lastTestIndex;
        uint16_t* t = tests.Find(field);
        if (t) {
            lastTest = w;
            lastTestEnd = field[TestBytes - 1];
            lastTestIndex = *t;
            lastTestKnown = true;
        }
        return t;
    }
    LastPercent percent;
    std::string test;                      // a run's test, as the tally takes it
    long long firstKey = 0, latestKey = 0; // of the class's first and latest start, once dated
};

// What the run's sound answers record gives (its brief the texts and start): its times, the
// class's dates, its answers counted and tallied, and the review of a completed run.
void AddAnswers(ClassReport& report, ClassReport::Cell& c, const AnswerRecord& a,
                const RunBrief& brief, bool scored, ClassReport::KeptRun& kept,
                ClassReport::RunDetail& line, QuestionTally& tally, SeenRecords& seen) {
    const DateTime& start = brief.start;
    const AnswerStamp& e = a.end;
    kept.dated = true;
    line.start = PackedTime::Of(start);
    line.end = {LoadLe16(e.year), e.month, e.day, e.hour, e.minute, e.second};
    long long key = start.Key();
    if (scored && (!c.dated || key >= c.lastDate.Key())) {
        c.dated = true;
        c.lastDate = line.start;
    }
    if (!report.dated || key < seen.firstKey) {
        report.firstStart = start;
        seen.firstKey = key;
    }
    if (!report.dated || key > seen.latestKey) {
        report.latestStart = start;
        seen.latestKey = key;
    }
    report.dated = true;
    Answered got;
    AnswersOf(a, got);
    line.right = uint8_t(brief.right);
    line.answered = uint8_t(got.answered);
    line.shown = a.shownCount;
    line.questions = a.questionCount;
    bool completed = a.status == RunCompleted;
    bool first = completed && !c.firstTaken;
    c.firstTaken = c.firstTaken || first;
    seen.test.assign(brief.test);
    tally.Add(a, seen.test, first);
    if (completed) Review(c, a, got);
}

void AddRun(ClassReport& report, const ClassRun& run, std::string& key, QuestionTally& tally,
            SeenRecords& seen) {
    Result result;
    const Result* score = Result::Of(run, result) ? &result : nullptr;
    const uint8_t* name = score ? &score->raw->StudentName.len : nullptr;
    const uint8_t* test = score ? &score->raw->TestName.len : nullptr;
    SeenRecords::Known* known = name ? seen.students.Find(name) : nullptr;
    ClassReport::Student* student = known ? known->student : &StudentOf(report, score, run, key);
    if (name && !known) seen.students.Add(name, {student, 0});
    Prefetch(report, *student);
    uint16_t* knownTest = test ? seen.TestOf(test) : nullptr;
    uint16_t t = knownTest ? *knownTest
                           : TestIndex(report, std::string(score ? score->test : run.brief->test));
    if (test && !knownTest) seen.tests.Add(test, t);
    ClassReport::Student& s = *student;
    Name(s, score, run);
    if (s.tests.size() <= t) s.tests.resize(size_t(t) + 1);
    ClassReport::Cell& c = s.tests[t];
    ClassReport::KeptRun& line = Keep(report, s);
    line.test = t;
    // A run with answers, or left early, has a detail: a result without, none.
    ClassReport::RunDetail* detail = run.record || !score ? &DetailOf(report, line) : nullptr;
    if (run.record)
        AddAnswers(report, c, *run.record, *run.brief, score != nullptr, line, *detail, tally,
                   seen);
    if (score && !run.record && score->percent && c.reviewed) c.unseen = true;
    if (score)
        AddScore(c, report.tests[t].scores, *score, line, seen.percent);
    else
        AddLeftEarly(c, *run.brief, line, *detail);
}

// A result read in place without an answers record, of a student and test met before whose
// name is a result's: counted as AddRun counts it, with no more than that takes (false, and
// nothing done, for any other run).
bool AddKnownResult(ClassReport& report, const ClassRun& run, SeenRecords& seen) {
    if (!run.view || run.record) return false;
    const ScoreView& v = *run.view;
    SeenRecords::Known* known = seen.students.Find(&v.raw->StudentName.len);
    if (!known) return false;
    ClassReport::Student& s = *known->student;
    Prefetch(report, s);
    uint16_t* test = seen.TestOf(&v.raw->TestName.len);
    if (!test) return false;
    uint16_t t = *test;
    // Where the cells stood, most often where they stand: the cell's address does not wait
    // for the student's.
    auto* cells = reinterpret_cast<ClassReport::Cell*>(known->cells);
    if (__builtin_expect(known->cells != uintptr_t(s.tests.data()), 0)) {
        cells = s.tests.data();
        known->cells = uintptr_t(cells);
    }
    if (!s.nameFromScores || s.name.empty() || s.tests.size() <= t) return false;
    ClassReport::Cell& c = cells[t];
    ClassReport::KeptRun& line = Keep(report, s);
    line.test = t;
    if (c.reviewed) c.unseen = true;
    std::memcpy(line.percent, seen.percent.Of(v.raw, v.percentText), sizeof line.percent);
    AddPercent(c, report.tests[t].scores, v.percent);
    return true;
}

// The tests of the folder's test files that no run names, by name.
std::vector<std::string> Untaken(const std::string& folder, const ClassReport& report) {
    std::vector<std::string> out;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* d = readdir(dir)) {
        std::string name = d->d_name;
        if (!TestNameProblem(name).empty()) continue;
        std::string test = Upper(name.substr(0, name.size() - 4));
        if (!report.testIndex.count(test) && std::find(out.begin(), out.end(), test) == out.end())
            out.push_back(test);
    }
    closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::vector<TestSummary> Summaries(const ClassReport& report) {
    std::vector<TestSummary> out(report.tests.size());
    std::vector<std::vector<double>> bests(report.tests.size());
    std::vector<std::pair<std::string, const ClassReport::Student*>> byKey;
    for (const auto& [key, s] : report.students) byKey.emplace_back(key, &s);
    std::sort(byKey.begin(), byKey.end());
    for (size_t t = 0; t < out.size(); t++) out[t].test = report.tests[t].name;
    for (const auto& [key, s] : byKey)
        for (size_t t = 0; t < s->tests.size(); t++) {
            const ClassReport::Cell& c = s->tests[t];
            if (c.runs == 0 && c.leftEarly == 0) continue;
            TestSummary& ts = out[t];
            ts.students++;
            ts.runs += c.runs;
            ts.abandoned += c.leftEarly;
            if (c.runs == 0) continue;
            bests[t].push_back(c.best);
            if (c.best <= LowResult && ts.lowCount++ < (long long)LowNamesListed) {
                ts.low.push_back(s->name);
                ts.lowBest.push_back(c.best);
            }
        }
    for (size_t t = 0; t < out.size(); t++) {
        std::vector<double>& b = bests[t];
        if (b.empty()) continue;
        std::sort(b.begin(), b.end());
        size_t n = b.size();
        out[t].median = (b[(n - 1) / 2] + b[n / 2]) / 2;
        double sum = 0;
        for (double v : b) sum += v;
        out[t].mean = sum / double(n);
    }
    std::sort(out.begin(), out.end(),
              [](const TestSummary& a, const TestSummary& b) { return a.test < b.test; });
    return out;
}

bool GatherClass(const std::string& folder, ClassReport& report, std::string& error,
                 SinceFilter since, UntilFilter until) {
    report.folder = folder;
    std::string scores = ScoreLogIn(folder), answers = AnswerLogIn(folder);
    if (scores.empty()) {
        error = "no score log " + JoinPath(folder, ScoreLogName) + "; 'keldrix-tool init " +
                folder + "' creates an empty one";
        return false;
    }
    if ((since.on || until.on) && answers.empty()) {
        error = SinceFilter::NoDates(folder, since.on ? "--since" : "--until");
        return false;
    }
    QuestionTally tally(folder);
    std::string key;
    SeenRecords seen;
    // The results as views of their records where they have the common form.
    ClassJoin join(report.reading, true, true);
    bool read = join.Open(scores, answers, error);
    const bool filtered = since.on || until.on;
    while (const ClassRun* run = read ? join.Next() : nullptr) {
        if (filtered) {
            const DateTime* start = run->record ? &run->brief->start : nullptr;
            if (!since.Keep(start) || !until.Keep(start)) continue;
        }
        if (!AddKnownResult(report, *run, seen)) AddRun(report, *run, key, tally, seen);
    }
    if (since.on || until.on) report.reading.since = DatesNote(since, until, "run", "runs", true);
    report.questions = tally.Report(folder);
    report.untaken = Untaken(folder, report);
    return read;
}

} // namespace ktool
