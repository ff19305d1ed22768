// The summary per student and test, built one result at a time from the records' bytes.
#include "scorelog.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// Hashes of 32 bits, from the high half of a sum of products.
constexpr uint64_t Odd[7] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                             0xD6E8FEB86659FD93u, 0xFF51AFD7ED558CCDu, 0xC4CEB9FE1A85EC53u,
                             0xA0761D6478BD642Fu};
uint32_t Mixed(uint64_t h) {
    return uint32_t((h ^ h >> 32) * Odd[4] >> 32);
}
// Of the first n numbers of a key (all six, or the name's five).
uint32_t HashOf(const uint64_t* words, int n) {
    uint64_t h = 0;
    for (int i = 0; i < n; i++) h += words[i] * Odd[i]; // the products at once
    return Mixed(h);
}
// Of a record's first 50 bytes, as seven numbers (the last two overlapping).
uint32_t HeadHash(const uint8_t* b) {
    uint64_t h = Word(b + 42) * Odd[6];
    for (int i = 0; i < 6; i++) h += Word(b + 8 * i) * Odd[i];
    return Mixed(h);
}

// Whether a record's first 50 bytes are those of a head: its bytes 0 to 47, then 34 to 49,
// the head's four pieces each at a multiple of 16.
bool SameHead(const uint8_t* record, const uint8_t* head) {
#ifdef __SSE2__
    auto same = [&](int at, int in) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(head + in)));
    };
    __m128i all = _mm_and_si128(_mm_and_si128(same(0, 0), same(16, 16)),
                                _mm_and_si128(same(32, 32), same(34, 48)));
    return _mm_movemask_epi8(all) == 0xFFFF;
#else
    uint64_t differ = Word(record + 34) ^ Word(head + 48);
    differ |= Word(record + 42) ^ Word(head + 56);
    for (int i = 0; i < 6; i++) differ |= Word(record + 8 * i) ^ Word(head + 8 * i);
    return !differ;
#endif
}
} // namespace

template <class Same> size_t ScoreSummarizer::Slots::Probe(uint32_t hash, Same same) const {
    size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask)
        if (uint64_t s = slots_[at]; !uint32_t(s) || (s >> 32 == hash && same(uint32_t(s))))
            return at;
}

void ScoreSummarizer::Slots::Room(size_t count) {
    if (count * 2 < slots_.size()) return;
    std::vector<uint64_t> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (uint64_t s : old) {
        if (!uint32_t(s)) continue;
        size_t at = (s >> 32) & mask;
        while (slots_[at]) at = (at + 1) & mask;
        slots_[at] = s;
    }
}

uint32_t ScoreSummarizer::Find(const ScoreRow& row) {
    Key key;
    if (KeyOf(row, key)) return Find(key, row.student, row.test);
    // By its texts, as the lines are ordered.
    std::string text = NameKey(row.student);
    text += '\0';
    text += row.test;
    auto [at, fresh] = byText_.try_emplace(std::move(text), uint32_t(acc_.size()));
    if (!fresh) return at->second;
    key = {{0, ~uint64_t(0)}}; // a key no record has: text after a zero byte
    return Added(key, row.student, row.test, false);
}

uint32_t ScoreSummarizer::Find(const Key& key, std::string_view student, std::string_view test) {
    keySlots_.Room(acc_.size());
    uint32_t hash = HashOf(key.w, 6);
    size_t at = keySlots_.Probe(hash, [&](uint32_t v) { return keys_[v - 1] == key; });
    if (uint32_t v = keySlots_.Value(at)) return v - 1;
    keySlots_.Put(at, hash, uint32_t(acc_.size() + 1));
    return Added(key, student, test, true);
}

uint32_t ScoreSummarizer::Added(const Key& key, std::string_view student, std::string_view test,
                                bool byKey) {
    uint32_t line = uint32_t(acc_.size());
    keys_.push_back(key);
    acc_.emplace_back();
    shown_.push_back({NameOf(key, student, byKey), std::string(test)});
    return line;
}

uint32_t ScoreSummarizer::NameOf(const Key& key, std::string_view student, bool byKey) {
    // One spelling per student over all tests: the first of their results. Names alike as
    // keys are alike as texts too: each is looked up as text once.
    uint32_t hash = 0;
    size_t at = 0;
    if (byKey) {
        folded_.Room(foldedNames_.size());
        hash = HashOf(key.w, 5);
        at = folded_.Probe(hash, [&](uint32_t v) {
            return std::memcmp(foldedNames_[v - 1].w, key.w, sizeof FoldedName::w) == 0;
        });
        if (uint32_t v = folded_.Value(at)) return foldedNames_[v - 1].name;
    }
    auto [name, fresh] = spellings_.try_emplace(NameKey(student), uint32_t(names_.size()));
    if (fresh) names_.push_back({std::string(Trim(student)), name->first});
    if (byKey) {
        FoldedName& f = foldedNames_.emplace_back();
        std::memcpy(f.w, key.w, sizeof f.w);
        f.name = name->second;
        folded_.Put(at, hash, uint32_t(foldedNames_.size()));
    }
    return name->second;
}

// The text is the n bytes before end (n at most 8), of which the 8 before end can be read: they
// are copied whole, and the text told by its length.
inline void ScoreSummarizer::Count(Acc& a, double percent, const char* end, size_t n) {
    a.runs++;
    if (percent > a.best) {
        a.best = percent;
        std::memcpy(a.bestText, end - sizeof a.bestText, sizeof a.bestText);
        a.bestLength = uint8_t(n);
    }
    std::memcpy(a.lastText, end - sizeof a.lastText, sizeof a.lastText);
    a.lastLength = uint8_t(n);
    a.last = percent;
}

std::vector<ScoreSummarizer::Head> ScoreSummarizer::Sentinel() {
    std::vector<Head> heads(1);
    heads[0].bytes[0] = 0xFF; // a name's length no record read in place has
    return heads;
}

__attribute__((noinline)) uint32_t
ScoreSummarizer::LookedUp(const uint8_t* record, std::string_view student, std::string_view test) {
    headSlots_.Room(heads_.size());
    uint32_t hash = HeadHash(record);
    size_t at =
        headSlots_.Probe(hash, [&](uint32_t v) { return SameHead(record, heads_[v].bytes); });
    uint32_t found = headSlots_.Value(at), line;
    if (found) {
        line = headLines_[found];
    } else {
        Key key;
        KeyOf(*reinterpret_cast<const ScoreRecord*>(record), key);
        line = Find(key, student, test);
        if (heads_.size() <= acc_.size() + MaxExtraHeads) {
            Head& h = heads_.emplace_back();
            std::memcpy(h.bytes, record, 48);
            std::memcpy(h.bytes + 48, record + 34, 16);
            headLines_.push_back(line);
            next_.push_back({});
            found = uint32_t(heads_.size() - 1);
            headSlots_.Put(at, hash, found);
        }
    }
    next_[lastHead_] = {found, line};
    lastHead_ = found;
    return line;
}

void ScoreSummarizer::Add(const ScoreRow& row) {
    if (!row.percent) return;
    std::string_view text = Trim(row.percentText);
    char last[sizeof(Acc::lastText)] = {};
    size_t n = std::min(text.size(), sizeof last);
    std::memcpy(last + sizeof last - n, text.data(), n);
    const ScoreRecord& r = row.raw;
    bool fromRecord =
        r.StudentName.len || r.TestName.len || (row.student.empty() && row.test.empty());
    uint32_t line = fromRecord
                        ? LookedUp(reinterpret_cast<const uint8_t*>(&r), row.student, row.test)
                        : Find(row);
    Count(acc_[line], *row.percent, last + sizeof last, n);
}

// The percentage's text ends the record, at least 8 bytes from its start.
__attribute__((noinline)) void ScoreSummarizer::AddLookedUp(const ScoreView& row) {
    uint32_t line = LookedUp(reinterpret_cast<const uint8_t*>(row.raw), row.student, row.test);
    Count(acc_[line], row.percent, row.percentText.data() + row.percentText.size(),
          row.percentText.size());
}

void ScoreSummarizer::Add(const ScoreView& row) {
    Next next = next_[lastHead_];
    if (!SameHead(reinterpret_cast<const uint8_t*>(row.raw), heads_[next.head].bytes))
        return AddLookedUp(row);
    lastHead_ = next.head;
    Count(acc_[next.line], row.percent, row.percentText.data() + row.percentText.size(),
          row.percentText.size());
}

std::vector<ScoreSummary> ScoreSummarizer::Lines() const {
    // Ordered as the keys' texts: the folded name, a zero byte, the test; a tie as the lines
    // came. With no zero byte in a name that is the order of the names, then of the tests:
    // the lines are put name by name, and each name's sorted by its tests.
    std::vector<uint32_t> order(acc_.size());
    bool zero = false;
    for (const Name& n : names_) zero |= n.key.find('\0') != std::string::npos;
    if (zero) {
        std::vector<std::string> keys;
        for (const Shown& s : shown_) keys.push_back(names_[s.name].key + '\0' + s.test);
        for (uint32_t i = 0; i < order.size(); i++) order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
        });
    } else {
        std::vector<uint32_t> names(names_.size()), rank(names_.size()), from(names_.size() + 1);
        for (uint32_t i = 0; i < names.size(); i++) names[i] = i;
        std::sort(names.begin(), names.end(),
                  [&](uint32_t a, uint32_t b) { return names_[a].key < names_[b].key; });
        for (uint32_t i = 0; i < names.size(); i++) rank[names[i]] = i;
        for (const Shown& s : shown_) from[rank[s.name] + 1]++;
        for (size_t i = 1; i < from.size(); i++) from[i] += from[i - 1];
        std::vector<uint32_t> at(from.begin(), from.end() - 1);
        for (uint32_t i = 0; i < shown_.size(); i++) order[at[rank[shown_[i].name]]++] = i;
        for (size_t n = 0; n + 1 < from.size(); n++)
            std::sort(order.begin() + from[n], order.begin() + from[n + 1],
                      [&](uint32_t a, uint32_t b) {
                          int c = shown_[a].test.compare(shown_[b].test);
                          return c ? c < 0 : a < b;
                      });
    }
    std::vector<ScoreSummary> out;
    out.reserve(order.size());
    for (uint32_t i : order) {
        const Acc& a = acc_[i];
        out.push_back({names_[shown_[i].name].spelling, shown_[i].test, int(a.runs),
                       std::string(std::end(a.bestText) - a.bestLength, a.bestLength),
                       std::string(std::end(a.lastText) - a.lastLength, a.lastLength), a.best,
                       a.last});
    }
    return out;
}

std::vector<ScoreSummary> Summarize(const ScoreLog& log) {
    ScoreSummarizer s;
    for (const auto& row : log.rows) s.Add(row);
    return s.Lines();
}

} // namespace ktool
