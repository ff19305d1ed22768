// Word lists made into tests: the wrong choices chosen and spread, the right one's position
// spread, all from one seed.
#include "wordlist.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "csv.h"
#include "encoding.h"
#include "formats/cp437.h"
#include "text.h"

namespace ktool {

namespace {

constexpr int QuestionCap = 74;
constexpr int ChoiceCap = 25;
constexpr size_t WrongChoices = 3;

std::string Num(long long n) {
    return std::to_string(n);
}

// Letter case and spaces aside: ASCII and Latin-1 letters in lower case, runs of spaces as
// one, none at the ends.
std::string Folded(std::string_view utf8) {
    std::string out;
    bool space = false;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        int n = Utf8At(utf8, i, cp);
        if (n == 0) {
            cp = uint8_t(utf8[i]);
            n = 1;
        }
        i += size_t(n);
        if (cp == ' ' || cp == '\t') {
            space = !out.empty();
            continue;
        }
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 0x20;
        if (space) out.push_back(' ');
        space = false;
        char b[4];
        out.append(b, size_t(EncodeUtf8(cp, b)));
    }
    return out;
}

// A leading word that marks the kind of an entry: a verb ("to go"), a noun with its article.
const char* const LeadingWords[] = {"to",  "a",   "an",  "the", "le",  "la",  "les",  "l'",
                                    "un",  "une", "der", "die", "das", "ein", "eine", "el",
                                    "los", "las", "il",  "lo",  "gli", "de",  "het",  "o"};

// One side of a pair as the test will hold it.
struct Side {
    std::string text; // UTF-8, made plain unless strict
    std::string key;  // folded, for comparing
    int length = 0;   // characters in the test
    int words = 0;
    bool capital = false, digit = false;
    int leading = -1; // the index of its leading word, or -1
};

Side Describe(std::string text, int length) {
    Side s;
    s.key = Folded(text);
    s.text = std::move(text);
    s.length = length;
    s.words = s.key.empty() ? 0 : 1 + int(std::count(s.key.begin(), s.key.end(), ' '));
    s.capital = !s.text.empty() && s.text[0] >= 'A' && s.text[0] <= 'Z';
    s.digit =
        std::any_of(s.text.begin(), s.text.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::string_view first = std::string_view(s.key).substr(0, s.key.find(' '));
    for (size_t k = 0; k < std::size(LeadingWords); k++)
        if (s.words > 1 && first == LeadingWords[k]) s.leading = int(k);
    return s;
}

// How far a wrong choice is from the right one in length and kind, in thousandths: 0 for a
// twin. Whole numbers, so that the choice is the same on every machine.
long Distance(const Side& right, const Side& wrong) {
    long d =
        1000L * std::abs(right.length - wrong.length) / std::max({right.length, wrong.length, 1});
    if ((right.words > 1) != (wrong.words > 1)) d += 500;
    if (right.leading != wrong.leading) d += 500;
    if (right.capital != wrong.capital) d += 300;
    if (right.digit != wrong.digit) d += 300;
    return d;
}

struct Pair {
    int row;
    Side ask, answer; // what the question names, and its right choice
    size_t group = 0; // the index of its answer among the different answers
};

// Headings of a word list's first row: two of these are no pair.
const char* const Headings[] = {
    "word",        "words",      "term",     "terms",    "meaning",   "meanings",   "definition",
    "translation", "front",      "back",     "question", "answer",    "vocabulary", "english",
    "french",      "german",     "spanish",  "italian",  "dutch",     "portuguese", "latin",
    "russian",     "polish",     "swedish",  "danish",   "norwegian", "finnish",    "turkish",
    "greek",       "chinese",    "japanese", "arabic",   "français",  "anglais",    "deutsch",
    "englisch",    "español",    "inglés",   "wort",     "bedeutung", "mot",        "sens",
    "traduction",  "übersetzung"};

bool Heading(std::string_view cell) {
    std::string key = Folded(Trim(cell));
    for (const char* h : Headings)
        if (key == h) return true;
    return false;
}

// The columns of a row, empty ones after the first two left out.
size_t Columns(const CsvRecord& rec) {
    size_t used = rec.fields.size();
    while (used > 2 && Trim(rec.fields[used - 1]).empty()) used--;
    return used;
}

// A flash-card program's export starts with setting lines such as "#separator:tab": they
// are emptied (the rows keep their numbers), and the separator they name is taken when none
// is given.
std::string WithoutSettings(std::string_view text, char& separator) {
    std::string out(text);
    size_t at = out.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < out.size() && out[at] == '#') {
        size_t end = std::min(out.find('\n', at), out.size());
        std::string_view line = std::string_view(out).substr(at, end - at);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) break;
        std::string key = Upper(line.substr(1, colon - 1));
        std::string value = Upper(Trim(line.substr(colon + 1)));
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (key == "SEPARATOR" && separator == 0)
            separator = value == "TAB"         ? '\t'
                        : value == "COMMA"     ? ','
                        : value == "SEMICOLON" ? ';'
                                               : 0;
        out.erase(at, end - at);
        at = std::min(out.find('\n', at), out.size()) + 1;
    }
    return out;
}

std::string Question(const std::string& ask, const std::string& text) {
    size_t at = ask.find("%s");
    return ask.substr(0, at) + text + ask.substr(at + 2);
}

// The limits of one side: its text in code page 437 and its length, problems with its row.
bool CheckSide(const SourceField& field, int cap, const std::string& capWhy, bool strict,
               TypographyCounts& plain, std::vector<std::string>& problems, Side& side) {
    TypographyCounts counts;
    size_t faults = 0;
    std::string cp = FieldToCp437(field, strict ? nullptr : &counts, problems, faults);
    int length = int(cp.size() + faults);
    std::string where = field.place + " (" + field.label + ")";
    if (length == 0) problems.push_back(where + ": empty; each row needs a word and a meaning");
    if (length > cap)
        problems.push_back(where + ": " + Num(length) + " characters; " + capWhy + " at most " +
                           Num(cap));
    if (faults || length == 0 || length > cap) return false;
    plain += counts;
    TypographyCounts again;
    std::string text = strict ? field.text : MakePlain(field.text, again).text;
    side = Describe(std::move(text), length);
    return true;
}

// The pairs of the list, each checked; false when a problem was found.
bool ReadPairs(std::string_view text, const WordListOptions& o, const std::string& ask, WordTest& t,
               std::vector<Pair>& pairs) {
    char separator = o.separator;
    std::string rows = WithoutSettings(text, separator);
    CsvText csv = ParseCsv(rows, separator, 2);
    t.problems = csv.errors;
    std::vector<TextFault> faults;
    int askRoom = QuestionCap - int(Utf8ToCp437(ask, faults).size()) + 2;
    std::string askWhy = "beside the question \"" + ask + "\" it may have";
    bool first = true;
    int firstOver = 0;
    for (const auto& rec : csv.records) {
        if (BlankRecord(rec)) continue;
        std::string row = "row " + Num(rec.row);
        size_t used = Columns(rec);
        if (first && used == 2 && Heading(rec.fields[0]) && Heading(rec.fields[1])) {
            t.headerSkipped = true;
            first = false;
            continue;
        }
        first = false;
        if (used != 2) {
            t.problems.push_back(row + ": " + Num(long(used)) + " column" + (used == 1 ? "" : "s") +
                                 "; a word list has two: the word and its meaning");
            continue;
        }
        if (++t.pairs == size_t(MaxEntries) + 1) firstOver = rec.row;
        if (t.pairs > size_t(MaxEntries)) continue;
        Pair p{rec.row, {}, {}};
        SourceField word{std::string(Trim(OneLine(rec.fields[0]))), row + ", column 1", "word", -1};
        SourceField meaning{std::string(Trim(OneLine(rec.fields[1]))), row + ", column 2",
                            "meaning", -1};
        SourceField& asked = o.reverse ? meaning : word;
        SourceField& answered = o.reverse ? word : meaning;
        bool ok = CheckSide(asked, askRoom, askWhy, o.strict, t.plain, t.problems, p.ask);
        ok = CheckSide(answered, ChoiceCap, "a choice holds", o.strict, t.plain, t.problems,
                       p.answer) &&
             ok;
        if (!ok) continue;
        for (const auto& earlier : pairs)
            if (earlier.ask.key == p.ask.key) {
                t.problems.push_back(row + " (" + asked.label + "): \"" + p.ask.text +
                                     "\" is on row " + Num(earlier.row) +
                                     " as well; each is asked once");
                ok = false;
                break;
            }
        if (ok) pairs.push_back(std::move(p));
    }
    if (t.pairs > size_t(MaxEntries))
        t.problems.push_back("row " + Num(firstOver) + ": pair " + Num(MaxEntries + 1) + " of " +
                             Num(long(t.pairs)) + "; a test holds at most " + Num(MaxEntries) +
                             " questions");
    else if (t.pairs < 4 && t.problems.empty())
        t.problems.push_back(Num(long(t.pairs)) + " word pair" + (t.pairs == 1 ? "" : "s") +
                             "; a test from a word list needs at least 4: a right choice "
                             "and three wrong ones for each question");
    return t.problems.empty();
}

// The wrong choices of every question: groups (different answers) by index.
using Choices = std::vector<std::vector<size_t>>;

// The least costly flow of a network with whole-number costs, by shortest augmenting paths
// (Bellman-Ford with a queue: costs may be below zero).
class CostFlow {
  public:
    explicit CostFlow(size_t nodes) : out_(nodes) {}
    size_t Edge(size_t from, size_t to, long capacity, long cost) {
        out_[from].push_back(edges_.size());
        edges_.push_back({to, capacity, cost});
        out_[to].push_back(edges_.size());
        edges_.push_back({from, 0, -cost});
        return edges_.size() - 2;
    }
    long Flow(size_t edge) const { return edges_[edge ^ 1].capacity; }
    void Run(size_t source, size_t sink) {
        const long none = LONG_MAX;
        for (;;) {
            std::vector<long> dist(out_.size(), none);
            std::vector<size_t> via(out_.size(), SIZE_MAX);
            std::vector<bool> queued(out_.size(), false);
            std::vector<size_t> queue{source};
            dist[source] = 0;
            for (size_t head = 0; head < queue.size(); head++) {
                size_t u = queue[head];
                queued[u] = false;
                for (size_t e : out_[u]) {
                    const Arc& a = edges_[e];
                    if (a.capacity > 0 && dist[u] + a.cost < dist[a.to]) {
                        dist[a.to] = dist[u] + a.cost;
                        via[a.to] = e;
                        if (!queued[a.to]) queue.push_back(a.to), queued[a.to] = true;
                    }
                }
            }
            if (dist[sink] == none) return;
            for (size_t v = sink; v != source; v = edges_[via[v] ^ 1].to) {
                edges_[via[v]].capacity--;
                edges_[via[v] ^ 1].capacity++;
            }
        }
    }

  private:
    struct Arc {
        size_t to;
        long capacity, cost;
    };
    std::vector<std::vector<size_t>> out_;
    std::vector<Arc> edges_;
};

// Three wrong choices for each question, as close to its right one as they can be while
// every answer is a wrong choice about equally often: each at least the share that falls to
// it, rounded down, and at most that share rounded up. A network of questions and answers
// settles it as a whole; random hundredths added to the distances make the seed count where
// choices are equally close.
Choices ChooseWrong(const std::vector<Pair>& pairs, const std::vector<const Side*>& groups,
                    SeededRandom& random) {
    size_t n = pairs.size(), g = groups.size();
    size_t source = 0, sink = n + g + 1;
    CostFlow net(n + g + 2);
    const long mustHave = 1000000; // the share below which no answer is left
    std::vector<size_t> members(g, 0);
    for (const auto& p : pairs) members[p.group]++;
    for (size_t q = 0; q < n; q++) net.Edge(source, 1 + q, long(WrongChoices), 0);
    std::vector<std::vector<std::pair<size_t, size_t>>> edges(n);
    for (size_t q = 0; q < n; q++)
        for (size_t c = 0; c < g; c++)
            if (c != pairs[q].group)
                edges[q].push_back(
                    {c, net.Edge(1 + q, 1 + n + c, 1,
                                 Distance(pairs[q].answer, *groups[c]) + long(random.Below(100)))});
    size_t low = WrongChoices * n / g, high = (WrongChoices * n + g - 1) / g;
    for (size_t c = 0; c < g; c++) {
        size_t least = std::min(low, n - members[c]);
        net.Edge(1 + n + c, sink, long(least), -mustHave);
        net.Edge(1 + n + c, sink, long(high - least), 0);
    }
    net.Run(source, sink);
    Choices wrong(n);
    for (size_t q = 0; q < n; q++)
        for (const auto& [c, e] : edges[q])
            if (net.Flow(e)) wrong[q].push_back(c);
    // Where the shares leave a question short (one answer shared by most rows), the closest
    // of the others make up its three.
    for (size_t q = 0; q < n; q++)
        while (wrong[q].size() < WrongChoices) {
            size_t best = g;
            for (size_t c = 0; c < g; c++)
                if (c != pairs[q].group &&
                    std::find(wrong[q].begin(), wrong[q].end(), c) == wrong[q].end() &&
                    (best == g || Distance(pairs[q].answer, *groups[c]) <
                                      Distance(pairs[q].answer, *groups[best])))
                    best = c;
            wrong[q].push_back(best);
        }
    return wrong;
}

} // namespace

uint64_t SeededRandom::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

size_t SeededRandom::Below(size_t n) {
    // The top of the range that a multiple of n fills: numbers above it would favour the
    // small values.
    uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t r;
    do r = Next();
    while (r >= limit);
    return size_t(r % n);
}

bool LooksLikeWordList(std::string_view text, char separator) {
    CsvText csv = ParseCsv(text, separator, 2);
    size_t rows = 0;
    for (const auto& rec : csv.records) {
        if (BlankRecord(rec)) continue;
        if (Columns(rec) != 2) return false;
        rows++;
    }
    return rows > 0;
}

const char* DefaultAsk(bool reverse) {
    return reverse ? "Which word means \"%s\"?" : "What does \"%s\" mean?";
}

std::string AskProblem(const std::string& ask, bool strict) {
    size_t at = ask.find("%s");
    if (at == std::string::npos || ask.find("%s", at + 2) != std::string::npos)
        return "the question needs %s once, where the word goes: \"What does %s mean?\"";
    TypographyCounts counts;
    std::string text = strict ? ask : MakePlain(ask, counts).text;
    std::vector<TextFault> faults;
    std::string cp = Utf8ToCp437(text, faults);
    if (!faults.empty())
        return "the question \"" + ask + "\", character " + Num(faults[0].position) + ": " +
               faults[0].reason;
    if (int(cp.size()) - 2 > QuestionCap - 1)
        return "the question \"" + ask + "\" is " + Num(long(cp.size() - 2)) +
               " characters without %s; a question holds " + Num(QuestionCap) +
               ", the word among them";
    return "";
}

WordTest MakeWordTest(std::string_view text, const WordListOptions& o) {
    WordTest t;
    std::string ask = o.ask.empty() ? DefaultAsk(o.reverse) : o.ask;
    TypographyCounts ignored;
    if (!o.strict) ask = MakePlain(ask, ignored).text;
    std::vector<Pair> pairs;
    if (!ReadPairs(text, o, ask, t, pairs)) return t;

    std::vector<const Side*> groups;
    for (auto& p : pairs) {
        p.group = groups.size();
        for (size_t c = 0; c < groups.size(); c++)
            if (groups[c]->key == p.answer.key) p.group = c;
        if (p.group == groups.size()) groups.push_back(&p.answer);
    }
    if (groups.size() < WrongChoices + 1) {
        t.problems.push_back("only " + Num(long(groups.size())) + " different " +
                             (o.reverse ? "words" : "meanings") +
                             "; each question needs three wrong choices beside the right one");
        return t;
    }

    SeededRandom random(o.seed);
    Choices wrong = ChooseWrong(pairs, groups, random);
    std::vector<int> positions(pairs.size());
    for (size_t q = 0; q < pairs.size(); q++) positions[q] = int(q % 4);
    random.Shuffle(positions);
    for (size_t q = 0; q < pairs.size(); q++) {
        const Pair& p = pairs[q];
        random.Shuffle(wrong[q]);
        Draft d;
        d.place = "row " + Num(p.row);
        d.fields[0] = SourceField{Question(ask, p.ask.text), d.place, "question", -1};
        for (int j = 0, w = 0; j < 4; j++) {
            const Side& s = j == positions[q] ? p.answer : *groups[wrong[q][size_t(w++)]];
            d.fields[j + 1] = SourceField{s.text, d.place, "choice " + Num(j + 1), -1};
        }
        d.answer = positions[q] + 1;
        t.drafts.push_back(std::move(d));
    }
    return t;
}

} // namespace ktool
