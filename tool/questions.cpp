// The question figures. Answer times are kept as a count per hundredth of a second, so the
// median is exact to that step and the memory does not grow with the number of runs.
#include "questions.h"

#include <algorithm>
#include <cstdio>

#include "files.h"
#include "runs.h"
#include "testfile.h"
#include "text.h"

namespace ktool {

namespace {

constexpr uint32_t CentisCounted = 6000;   // a minute
constexpr size_t MaxLeftEarlyTests = 1000; // tests whose runs left early are counted apart

// The values at 0-based positions (n-1)/2 and n/2, averaged, in seconds.
double Median(const std::vector<uint32_t>& centis, const std::map<uint32_t, uint32_t>& longer,
              long long n) {
    if (n == 0) return -1;
    long long lo = (n - 1) / 2, hi = n / 2, seen = 0;
    double a = -1, b = -1;
    auto step = [&](uint32_t value, uint32_t count) {
        if (a < 0 && lo < seen + count) a = value;
        if (hi < seen + count) b = value;
        seen += count;
        return b >= 0;
    };
    for (uint32_t v = 0; v < centis.size(); v++)
        if (centis[v] && step(v, centis[v])) return (a + b) / 200.0;
    for (const auto& [value, count] : longer)
        if (step(value, count)) break;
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

std::string VersionText(const TestVersion& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u bytes, CRC-32 %08X", v.size, v.crc);
    return buf;
}

} // namespace

std::string OneDecimal(double value) {
    if (value < 0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

void QuestionTally::Add(const AnswerRun& run) {
    Version& v = versions_[{run.test, run.testSize, run.testCrc}];
    v.runs++;
    for (const AnsweredItem& it : run.items) {
        if (it.key == 0) continue; // left at this question: no answer
        Stat& s = v.byRecord[size_t(it.record)];
        s.asked++;
        if (it.right)
            s.right++;
        else
            s.keys[size_t(it.key)]++;
        uint32_t c = (it.ms + 5) / 10;
        if (c >= CentisCounted) {
            s.longer[c]++;
            continue;
        }
        if (c >= s.centis.size()) s.centis.resize(c + 1);
        s.centis[c]++;
    }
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

QuestionsReport QuestionTally::Report(const std::string& folder) const {
    QuestionsReport report;
    std::string lastTest;
    TestVersion now;
    std::vector<TestEntry> entries;
    bool haveFile = false;
    std::vector<TestQuestions> older;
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
            haveFile = LoadTest(folder, test, now, entries);
            if (!haveFile)
                report.notes.push_back("no test file " + test + ".TST in " + folder +
                                       ": its questions are shown by number only");
        }
        TestQuestions t{test, haveFile && now == TestVersion{size, crc}, {size, crc}, v.runs, {}};
        int count = t.current ? int(entries.size()) : 0;
        for (int q = 1; q <= 50; q++)
            if (q > count && v.byRecord[size_t(q)].asked) count = q;
        for (int q = 1; q <= count; q++) {
            const Stat& s = v.byRecord[size_t(q)];
            QuestionLine line;
            line.test = test;
            line.question = q;
            line.asked = s.asked;
            line.right = s.right;
            for (int k = 1; k <= 4; k++)
                if (s.keys[size_t(k)] > line.topWrongCount) {
                    line.topWrong = k;
                    line.topWrongCount = s.keys[size_t(k)];
                }
            line.medianSeconds = Median(s.centis, s.longer, s.asked);
            if (t.current && size_t(q) <= entries.size()) {
                const TestEntry& e = entries[size_t(q - 1)];
                line.text = FieldText(e.Question);
                if (line.topWrong) line.topWrongText = FieldText(e.Choices[line.topWrong - 1]);
            }
            t.lines.push_back(std::move(line));
        }
        SortHardestFirst(t.lines);
        if (!t.current)
            report.notes.push_back(test + ": " + Plural(v.runs, "run", "runs") +
                                   " of another version of the test file (" +
                                   VersionText(t.version) + "), counted apart");
        if (t.current)
            report.tests.push_back(std::move(t));
        else
            older.push_back(std::move(t));
    }
    flushOlder();
    return report;
}

bool TallyAnswerLog(const std::string& file, const std::string& folder, const std::string& test,
                    SinceFilter& since, QuestionsReport& report, LogReading& reading,
                    std::string& error) {
    AnswerReader reader;
    if (!reader.Open(file, error)) return false;
    QuestionTally tally;
    std::map<std::string, LeftEarlyCounts> leftEarly; // by test
    while (const AnswerRun* run = reader.Next()) {
        if ((test.empty() || Upper(run->test) == test) && since.Keep(&run->start)) {
            tally.Add(*run);
            if (run->LeftEarly() &&
                (leftEarly.size() < MaxLeftEarlyTests || leftEarly.count(run->test)))
                leftEarly[run->test].Add(*run);
        }
    }
    report = tally.Report(folder);
    for (const auto& [name, counts] : leftEarly)
        report.notes.push_back(name + ": " + counts.Line() +
                               "; their answers up to then are counted");
    if (!test.empty() && report.tests.empty())
        report.notes.push_back("no answers for the test " + test);
    if (since.on) report.notes.push_back(since.Note("run", "runs", false));
    reading = reader.Reading();
    return true;
}

// ---- Outputs ----------------------------------------------------------------------------

namespace {

std::string TopWrong(const QuestionLine& l) {
    if (!l.topWrong) return "";
    std::string s = std::to_string(l.topWrong);
    if (!l.topWrongText.empty()) s += " " + l.topWrongText;
    return s + " (" + std::to_string(l.topWrongCount) + ")";
}

const char* const WrongHeading = "Wrong choice most taken";
const char* const QuestionHeading = "Question";

std::string Heading(const TestQuestions& t) {
    std::string h = t.test + ".TST, " + Plural(t.runs, "run", "runs");
    if (!t.current) h += ", another version of the file (" + VersionText(t.version) + ")";
    return h;
}

} // namespace

namespace {

// The widths of the two text columns: as wide as their texts when the line fits, else the
// question's text first, with two thirds of the room at the least.
void TextWidths(const QuestionsReport& report, size_t room, size_t& wrong, size_t& question) {
    wrong = Columns(WrongHeading);
    question = Columns(QuestionHeading);
    for (const auto& t : report.tests)
        for (const auto& l : t.lines) {
            wrong = std::max(wrong, Columns(TopWrong(l)));
            question = std::max(question, Columns(l.text));
        }
    if (wrong + question <= room) return;
    question = std::min(question, std::max(room > wrong ? room - wrong : 0, room * 2 / 3));
    wrong = room - question;
}

} // namespace

std::string QuestionsAsTable(const QuestionsReport& report, size_t width) {
    // "   #  Asked  Right  Right %  Median s  ", the wrong choice, two spaces, the question.
    constexpr size_t Figures = 39, Gap = 2;
    size_t wrong = 0, question = 0;
    TextWidths(report, width > Figures + Gap ? width - Figures - Gap : 0, wrong, question);
    auto line = [&](std::string figures, const std::string& top, const std::string& text) {
        figures += Pad(Cut(top, wrong), wrong) + std::string(Gap, ' ') + Cut(text, question);
        while (figures.ends_with(' ')) figures.pop_back();
        return Cut(figures, width) + "\n";
    };
    std::string out;
    if (report.tests.empty()) out = "No answers recorded yet.\n";
    for (const auto& t : report.tests) {
        out +=
            (out.empty() ? "" : "\n") + Fold(Heading(t) + ", hardest question first", width) + "\n";
        out += line("   #  Asked  Right  Right %  Median s  ", WrongHeading, QuestionHeading);
        for (const auto& l : t.lines)
            out += line(PadLeft(std::to_string(l.question), 4) + "  " +
                            PadLeft(std::to_string(l.asked), 5) + "  " +
                            PadLeft(std::to_string(l.right), 5) + "  " +
                            PadLeft(OneDecimal(l.PercentRight()), 7) + "  " +
                            PadLeft(OneDecimal(l.medianSeconds), 8) + "  ",
                        TopWrong(l), l.text);
    }
    if (!report.notes.empty()) out += "\n";
    for (const auto& n : report.notes) out += Fold(n, width);
    return out;
}

std::string QuestionsAsCsv(const QuestionsReport& report, CsvStyle style) {
    CsvWriter csv(style);
    csv.Row({"test", "question", "text", "asked", "right", "percent_right", "top_wrong_choice",
             "top_wrong_count", "median_seconds"});
    for (const auto& t : report.tests) {
        if (!t.current) continue; // their texts are gone; the notes say so
        for (const auto& l : t.lines) {
            csv.Text(l.test).Integer(l.question).Text(l.text).Integer(l.asked).Integer(l.right);
            csv.Decimal(OneDecimal(l.PercentRight())).Text(l.topWrongText);
            csv.Integer(l.topWrongCount).Decimal(OneDecimal(l.medianSeconds));
            csv.EndRow();
        }
    }
    return csv.Str();
}

std::string QuestionsAsJson(const QuestionsReport& report, const std::string& folder) {
    auto number = [](double v) { return v < 0 ? std::string("null") : OneDecimal(v); };
    std::string out = "{\n  \"folder\": " + Json(folder) + ",\n  \"tests\": [";
    for (size_t i = 0; i < report.tests.size(); i++) {
        const TestQuestions& t = report.tests[i];
        out += std::string(i ? "," : "") + "\n    {\"test\": " + Json(t.test) +
               ", \"current\": " + (t.current ? "true" : "false") +
               ", \"size\": " + std::to_string(t.version.size) +
               ", \"crc32\": " + std::to_string(t.version.crc) +
               ", \"runs\": " + std::to_string(t.runs) + ", \"questions\": [";
        for (size_t j = 0; j < t.lines.size(); j++) {
            const QuestionLine& l = t.lines[j];
            out += std::string(j ? "," : "") +
                   "\n      {\"question\": " + std::to_string(l.question) +
                   ", \"text\": " + Json(l.text) + ", \"asked\": " + std::to_string(l.asked) +
                   ", \"right\": " + std::to_string(l.right) +
                   ", \"percent_right\": " + number(l.PercentRight()) +
                   ", \"top_wrong_choice\": " + (l.topWrong ? std::to_string(l.topWrong) : "null") +
                   ", \"top_wrong_text\": " + Json(l.topWrongText) +
                   ", \"top_wrong_count\": " + std::to_string(l.topWrongCount) +
                   ", \"median_seconds\": " + number(l.medianSeconds) + "}";
        }
        out += "\n    ]}";
    }
    out += "\n  ],\n  \"notes\": [";
    for (size_t i = 0; i < report.notes.size(); i++)
        out += std::string(i ? "," : "") + "\n    " + Json(report.notes[i]);
    return out + "\n  ]\n}\n";
}

} // namespace ktool
