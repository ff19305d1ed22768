// Word lists made into tests: the wrong choices chosen and spread, the right one's position
// spread, all from one seed.
#include "wordlist.h"

#include <algorithm>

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

// How far a wrong choice is from the right one in length and kind: 0 for a twin.
double Distance(const Side& right, const Side& wrong) {
    double d = double(std::abs(right.length - wrong.length)) /
               double(std::max({right.length, wrong.length, 1}));
    if ((right.words > 1) != (wrong.words > 1)) d += 0.5;
    if (right.leading != wrong.leading) d += 0.5;
    if (right.capital != wrong.capital) d += 0.3;
    if (right.digit != wrong.digit) d += 0.3;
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

// A flash-card program's export starts with lines such as "#separator:tab".
bool ExportSetting(const CsvRecord& rec) {
    const std::string& f = rec.fields[0];
    return !f.empty() && f[0] == '#' && f.find(':') != std::string::npos;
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
    CsvText csv = ParseCsv(text, o.separator, 2);
    t.problems = csv.errors;
    std::vector<TextFault> faults;
    int askRoom = QuestionCap - int(Utf8ToCp437(ask, faults).size()) + 2;
    std::string askWhy = "beside the question \"" + ask + "\" it may have";
    bool first = true;
    int firstOver = 0;
    for (const auto& rec : csv.records) {
        if (BlankRecord(rec) || (first && ExportSetting(rec))) continue;
        std::string row = "row " + Num(rec.row);
        size_t used = rec.fields.size();
        while (used > 2 && Trim(rec.fields[used - 1]).empty()) used--;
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

Choices ChooseWrong(const std::vector<Pair>& pairs, const std::vector<const Side*>& groups,
                    SeededRandom& random) {
    size_t n = pairs.size(), g = groups.size();
    std::vector<size_t> usage(g, 0);
    // Every answer is a wrong choice about equally often: at most this many times while
    // others are left.
    size_t cap = (WrongChoices * n + g - 1) / g;
    auto cost = [&](size_t q, size_t c, double jitter) {
        return Distance(pairs[q].answer, *groups[c]) + 0.25 * double(usage[c]) + jitter;
    };
    Choices wrong(n);
    std::vector<size_t> order(n);
    for (size_t q = 0; q < n; q++) order[q] = q;
    random.Shuffle(order);
    for (size_t q : order) {
        std::vector<std::pair<double, size_t>> ranked;
        for (size_t c = 0; c < g; c++)
            if (c != pairs[q].group)
                ranked.push_back({cost(q, c, double(random.Below(1000)) / 6000.0), c});
        // Those under the cap first, each part closest first.
        std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& a, const auto& b) {
            bool fullA = usage[a.second] >= cap, fullB = usage[b.second] >= cap;
            return fullA != fullB ? fullB : a.first < b.first;
        });
        for (size_t k = 0; k < WrongChoices; k++) {
            wrong[q].push_back(ranked[k].second);
            usage[ranked[k].second]++;
        }
    }
    // An answer that no question took yet replaces, where it fits best, one that is a wrong
    // choice more than once.
    for (size_t u = 0; u < g; u++) {
        if (usage[u]) continue;
        double best = 1e9;
        size_t bq = n, bk = 0;
        for (size_t q = 0; q < n; q++) {
            if (pairs[q].group == u) continue;
            for (size_t k = 0; k < WrongChoices; k++) {
                size_t c = wrong[q][k];
                double d = Distance(pairs[q].answer, *groups[u]) - 0.25 * double(usage[c]);
                if (usage[c] > 1 && d < best) {
                    best = d;
                    bq = q;
                    bk = k;
                }
            }
        }
        if (bq == n) continue;
        usage[wrong[bq][bk]]--;
        wrong[bq][bk] = u;
        usage[u]++;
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
