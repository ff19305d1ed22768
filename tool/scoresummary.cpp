// The summary per student and test, built one result at a time from the records' bytes.
#include "scorelog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "text.h"

namespace ktool {

namespace {
// Masks that keep the first n bytes of a text of 40 (as five numbers) or 8 (as one) and make
// the rest zero, in the byte order of the machine.
struct KeptBytes {
    uint64_t name[41][5];
    uint64_t test[9];
};
constexpr KeptBytes MakeKeptBytes() {
    KeptBytes k{};
    for (int n = 0; n <= 40; n++) {
        std::array<uint8_t, 40> bytes{};
        for (int i = 0; i < n; i++) bytes[size_t(i)] = 0xFF;
        auto words = std::bit_cast<std::array<uint64_t, 5>>(bytes);
        for (int i = 0; i < 5; i++) k.name[n][i] = words[size_t(i)];
        if (n <= 8) k.test[n] = k.name[n][0];
    }
    return k;
}
constexpr KeptBytes Kept = MakeKeptBytes();
} // namespace

bool ScoreSummarizer::KeyOf(const ScoreRow& row, Key& k) {
    const ScoreRecord* r = &row.raw;
    ScoreRecord made{};
    if (!r->StudentName.len && !r->TestName.len && !(row.student.empty() && row.test.empty())) {
        // A row made otherwise than from a record: its texts as a record would hold them,
        // unless no record can (then no record's row is the same student and test).
        std::vector<TextFault> faults;
        std::string student = Utf8ToCp437(Trim(row.student), faults),
                    test = Utf8ToCp437(row.test, faults);
        if (!faults.empty() || student.size() > 40 || test.size() > 8) return false;
        made.StudentName.Set(reinterpret_cast<const uint8_t*>(student.data()), int(student.size()));
        made.TestName.Set(reinterpret_cast<const uint8_t*>(test.data()), int(test.size()));
        r = &made;
    }
    KeyOf(*r, k);
    return true;
}

void ScoreSummarizer::KeyOf(const ScoreRecord& r, Key& k) {
    // The name's letters folded to lower case and its zeros to spaces, eight bytes at a time;
    // then its text alone, the padding and any leading spaces off.
    std::memcpy(k.w, r.StudentName.ch, 40);
    for (int i = 0; i < 5; i++) {
        uint64_t w = k.w[i], upper = ~Under(w, 'A') & Under(w, 'Z' + 1) & ~w;
        k.w[i] = w + ((upper | Zero(w)) >> 2); // 0x20 added to each
    }
    int to = UnpaddedLength(r.StudentName.ch, r.StudentName.Length());
    if (to > 0 && r.StudentName.ch[0] != ' ' && r.StudentName.ch[0] != 0) {
        for (int i = 0; i < 5; i++) k.w[i] &= Kept.name[to][i];
    } else { // leading spaces: the text moved to the front
        uint8_t folded[40], name[40] = {};
        std::memcpy(folded, k.w, sizeof folded);
        int from = 0;
        while (from < to && folded[from] == ' ') from++;
        std::memcpy(name, folded + from, size_t(to - from));
        std::memcpy(k.w, name, sizeof name);
    }
    uint64_t test = Word(r.TestName.ch);
    k.w[5] =
        (test + (Zero(test) >> 2)) & Kept.test[UnpaddedLength(r.TestName.ch, r.TestName.Length())];
}

namespace {
// A hash of a key's six numbers.
constexpr uint64_t Odd[6] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                             0xD6E8FEB86659FD93u, 0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u};
size_t HashOf(const uint64_t* words) {
    uint64_t h = 0;
    for (int i = 0; i < 6; i++) h += words[i] * Odd[i]; // six products at once
    h = (h ^ h >> 33) * Odd[4];
    return size_t(h ^ h >> 33);
}
} // namespace

ScoreSummarizer::Acc& ScoreSummarizer::Find(const ScoreRow& row) {
    Key key;
    if (KeyOf(row, key)) return Find(key, row.student, row.test);
    // By its texts, as the lines are ordered.
    std::string text = NameKey(row.student);
    text += '\0';
    text += row.test;
    auto [at, fresh] = byText_.try_emplace(std::move(text), uint32_t(acc_.size()));
    if (!fresh) return acc_[at->second];
    key = {{0, ~uint64_t(0)}}; // a key no record has: text after a zero byte
    return Added(key, row.student, row.test, size_t(-1));
}

ScoreSummarizer::Acc& ScoreSummarizer::Find(const Key& key, std::string_view student,
                                            std::string_view test) {
    if (acc_.size() * 2 >= slots_.size()) { // at most half full: grown, every key placed anew
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
        for (size_t i = 0; i < keys_.size(); i++) {
            size_t at = HashOf(keys_[i].w) & (slots_.size() - 1);
            while (slots_[at]) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = uint32_t(i + 1);
        }
    }
    size_t at = HashOf(key.w) & (slots_.size() - 1);
    for (; slots_[at]; at = (at + 1) & (slots_.size() - 1))
        if (keys_[slots_[at] - 1] == key) return acc_[slots_[at] - 1];
    return Added(key, student, test, at);
}

ScoreSummarizer::Acc& ScoreSummarizer::Added(const Key& key, std::string_view student,
                                             std::string_view test, size_t slot) {
    keys_.push_back(key);
    Acc& a = acc_.emplace_back();
    if (slot != size_t(-1)) slots_[slot] = uint32_t(acc_.size());
    // One spelling per student over all tests: the first of their results.
    auto [name, fresh] = spellings_.try_emplace(NameKey(student));
    if (fresh) name->second = std::string(Trim(student));
    a.student = name->second;
    a.test = test;
    return a;
}

void ScoreSummarizer::Count(Acc& a, double percent, std::string_view text) {
    a.runs++;
    size_t n = std::min(text.size(), sizeof a.lastText);
    if (percent > a.best) {
        a.best = percent;
        std::memcpy(a.bestText, text.data(), n);
        a.bestLength = uint8_t(n);
    }
    std::memcpy(a.lastText, text.data(), n);
    a.lastLength = uint8_t(n);
    a.last = percent;
}

void ScoreSummarizer::Add(const ScoreRow& row) {
    if (row.percent) Count(Find(row), *row.percent, Trim(row.percentText));
}

namespace {
size_t NameHash(const uint64_t* w, uint8_t len) {
    uint64_t h = len * Odd[5];
    for (int i = 0; i < 5; i++) h += w[i] * Odd[i];
    return size_t(h >> 40);
}
} // namespace

int ScoreSummarizer::RawNameOf(const ScoreRecord& r) {
    uint64_t w[5];
    std::memcpy(w, r.StudentName.ch, sizeof w);
    uint8_t len = r.StudentName.len;
    // Grown as names come, at most half full: few names take little room.
    if (rawNameCount_ * 2 >= rawNames_.size() && rawNameCount_ < MaxRawNames) {
        std::vector<RawName> old(std::max<size_t>(64, rawNames_.size() * 2));
        old.swap(rawNames_);
        for (const RawName& n : old) {
            if (!n.number) continue;
            size_t at = NameHash(n.w, n.len) & (rawNames_.size() - 1);
            while (rawNames_[at].number) at = (at + 1) & (rawNames_.size() - 1);
            rawNames_[at] = n;
        }
    }
    size_t slots = rawNames_.size();
    for (size_t at = NameHash(w, len) & (slots - 1);; at = (at + 1) & (slots - 1)) {
        RawName& n = rawNames_[at];
        if (!n.number) {
            if (rawNameCount_ == MaxRawNames) return -1;
            std::memcpy(n.w, w, sizeof w);
            n.len = len;
            n.number = ++rawNameCount_;
            pairs_.resize(rawNameCount_ * MaxRawTests);
            return int(n.number - 1);
        }
        uint64_t differ = n.len ^ len;
        for (int i = 0; i < 5; i++) differ |= n.w[i] ^ w[i];
        if (!differ) return int(n.number - 1);
    }
}

int ScoreSummarizer::RawTestOf(const ScoreRecord& r) {
    constexpr size_t Slots = 2 * MaxRawTests;
    uint64_t w = Word(r.TestName.ch);
    uint64_t h = w * Odd[0] + r.TestName.len * Odd[1];
    if (rawTests_.empty()) rawTests_.resize(Slots);
    for (size_t at = size_t(h >> 40) & (Slots - 1);; at = (at + 1) & (Slots - 1)) {
        RawTest& t = rawTests_[at];
        if (!t.number) {
            if (rawTestCount_ == MaxRawTests) return -1;
            t.w = w;
            t.len = r.TestName.len;
            t.number = ++rawTestCount_;
            return int(t.number - 1);
        }
        if (t.w == w && t.len == r.TestName.len) return int(t.number - 1);
    }
}

void ScoreSummarizer::Add(const ScoreView& row) {
    int name = RawNameOf(*row.raw), test = name < 0 ? -1 : RawTestOf(*row.raw);
    uint32_t* pair = test < 0 ? nullptr : &pairs_[size_t(name) * MaxRawTests + size_t(test)];
    if (!pair || !*pair) {
        Key key;
        KeyOf(*row.raw, key);
        Acc& a = Find(key, row.student, row.test);
        if (!pair) return Count(a, row.percent, row.percentText);
        *pair = uint32_t(&a - acc_.data()) + 1;
    }
    Count(acc_[*pair - 1], row.percent, row.percentText);
}

std::vector<ScoreSummary> ScoreSummarizer::Lines() const {
    // Ordered as the keys' texts: the folded name, a zero byte, the test.
    std::vector<std::pair<std::string, const Acc*>> sorted;
    for (const Acc& a : acc_) {
        std::string key = NameKey(a.student);
        key += '\0';
        key += a.test;
        sorted.emplace_back(std::move(key), &a);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<ScoreSummary> out;
    for (const auto& [key, a] : sorted)
        out.push_back({a->student, a->test, a->runs, std::string(a->bestText, a->bestLength),
                       std::string(a->lastText, a->lastLength), a->best, a->last});
    return out;
}

std::vector<ScoreSummary> Summarize(const ScoreLog& log) {
    ScoreSummarizer s;
    for (const auto& row : log.rows) s.Add(row);
    return s.Lines();
}

} // namespace ktool
