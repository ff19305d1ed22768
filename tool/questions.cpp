// The question figures. Answer times are counted in bins: a hundredth of a second wide up to
// 20 s, where nearly every answer falls and the median is exact, then wider the longer the
// time, so that the memory of a question stays fixed whatever the times.
#include "questions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include <unordered_set>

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

// The values at 0-based positions (n-1)/2 and n/2, averaged, in seconds.
double Median(const std::vector<uint32_t>& bins, long long n) {
    if (n == 0) return -1;
    long long lo = (n - 1) / 2, hi = n / 2, seen = 0;
    double a = -1, b = -1;
    for (uint32_t bin = 0; bin < bins.size(); bin++) {
        if (!bins[bin]) continue;
        if (a < 0 && lo < seen + bins[bin]) a = BinTime(bin);
        if (hi < seen + bins[bin]) {
            b = BinTime(bin);
            break;
        }
        seen += bins[bin];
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

// The flags of a question that the item analysis finds weak: one that tells the students
// apart the wrong way or hardly at all, or a choice that nobody takes (with enough runs).
void Flag(QuestionLine& l, const TestFigures& f) {
    if (l.discrimination && *l.discrimination < 0)
        l.flags.push_back("negative discrimination");
    else if (l.discrimination && *l.discrimination < LowDiscrimination)
        l.flags.push_back("discrimination near zero");
    if (!f.enough || l.asked < StudentsForAnalysis) return;
    for (size_t k = 1; k <= 4; k++) {
        bool noSuchChoice = !l.text.empty() && l.choices[k - 1].empty();
        if (l.chosen[k] == 0 && !noSuchChoice)
            l.flags.push_back("choice " + std::to_string(k) + " never taken");
    }
}

std::string VersionText(const TestVersion& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u bytes, CRC-32 %08X", v.size, v.crc);
    return buf;
}

// "; its questions from the copy kept as F: question 4 differs from the test file now".
std::string KeptNote(const TestQuestions& t) {
    return "; its questions from the copy kept as " + t.kept +
           (t.changes.empty() ? "" : ": " + t.changes);
}

} // namespace

std::string OneDecimal(double value) {
    if (value < 0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

std::string ThreeDecimals(std::optional<double> value) {
    if (!value) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", *value);
    return std::string(buf) == "-0.000" ? "0.000" : buf;
}

OptionSpec UntilOption() {
    return {.name = "until",
            .value = "DATE",
            .help = "only runs started on DATE (YYYY-MM-DD) or earlier; the later ones are "
                    "counted apart"};
}

const char* const UntilProblem = "--until takes a date as YYYY-MM-DD";

bool ReadUntil(const Call& call, UntilFilter& until) {
    until.on = call.Has("until");
    return !until.on || ParseDate(call.Value("until"), until.until);
}

bool UntilFilter::Keep(const DateTime* start) {
    if (!on) return true;
    DateTime end = until;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    long long& counter = !start ? undated : start->Key() > end.Key() ? later : kept;
    counter++;
    return &counter == &kept;
}

std::string UntilFilter::Note(const char* one, const char* many, bool canBeUndated) const {
    std::string note = Plural(kept, one, many) + " until " + until.Date() +
                       "; left out: " + Plural(later, "later one", "later ones");
    if (canBeUndated) note += ", " + Plural(undated, "without a date", "without a date");
    return note;
}

std::string DatesNote(const SinceFilter& since, const UntilFilter& until, const char* one,
                      const char* many, bool canBeUndated) {
    if (!until.on) return since.Note(one, many, canBeUndated);
    if (!since.on) return until.Note(one, many, canBeUndated);
    std::string note = Plural(until.kept, one, many) + " from " + since.since.Date() + " to " +
                       until.until.Date() +
                       "; left out: " + Plural(since.earlier, "earlier one", "earlier ones") +
                       ", " + Plural(until.later, "later one", "later ones");
    if (canBeUndated) note += ", " + Plural(since.undated, "without a date", "without a date");
    return note;
}

TestFigures AnalyseItems(const std::vector<uint64_t>& rows, int questions,
                         std::vector<QuestionLine*>& byQuestion) {
    TestFigures f;
    f.students = (long long)rows.size();
    f.questions = questions;
    f.enough = f.students >= StudentsForAnalysis && questions >= 2;
    if (rows.empty() || questions < 1) return f;
    const uint64_t all = questions >= 64 ? ~uint64_t(0) : (uint64_t(1) << questions) - 1;
    const double n = double(rows.size());
    double sum = 0, squares = 0;
    for (uint64_t r : rows) {
        double x = std::popcount(r & all);
        sum += x;
        squares += x * x;
    }
    f.mean = sum / n;
    double variance = std::max(0.0, squares / n - f.mean * f.mean); // of the students' totals
    double pq = 0;
    for (int q = 0; q < questions; q++) {
        // Sums over the students of the question (x, 0 or 1) and of the rest of the test (y).
        double sx = 0, sy = 0, syy = 0, sxy = 0;
        for (uint64_t r : rows) {
            double x = double((r >> q) & 1), y = std::popcount(r & all) - x;
            sx += x;
            sy += y;
            syy += y * y;
            sxy += x * y;
        }
        double p = sx / n;
        pq += p * (1 - p);
        QuestionLine* line = size_t(q) < byQuestion.size() ? byQuestion[size_t(q)] : nullptr;
        if (!line) continue;
        line->facility = p;
        double vx = p * (1 - p), vy = syy / n - (sy / n) * (sy / n), cxy = sxy / n - p * (sy / n);
        if (f.enough && vx > 1e-12 && vy > 1e-12) line->discrimination = cxy / std::sqrt(vx * vy);
    }
    if (!f.enough) return f;
    f.sd = std::sqrt(variance);
    if (variance > 1e-12) {
        double k = questions;
        f.kr20 = k / (k - 1) * (1 - pq / variance);
        if (*f.kr20 >= 0 && *f.kr20 <= 1) f.sem = *f.sd * std::sqrt(1 - *f.kr20);
    }
    return f;
}

std::optional<TestVersion> QuestionTally::FileVersion(const std::string& test) const {
    TestVersion version;
    std::vector<TestEntry> entries;
    if (folder_.empty() || !LoadTest(folder_, test, version, entries)) return std::nullopt;
    return version;
}

bool QuestionTally::Admit(const std::string& test, TestVersion version) {
    auto t = tests_.find(test);
    if (t == tests_.end()) {
        std::optional<TestVersion> file = FileVersion(test);
        if (file != version && others_ >= OthersInAll) {
            runsLeft_++;
            return false;
        }
        t = tests_.emplace(test, Seen{file, 0, 0}).first;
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

void QuestionTally::Add(const AnswerRun& run, bool firstCompleted) {
    auto found = versions_.find({run.test, run.testSize, run.testCrc});
    if (found == versions_.end()) {
        if (!Admit(run.test, {run.testSize, run.testCrc})) return;
        found = versions_.try_emplace({run.test, run.testSize, run.testCrc}).first;
    }
    Version& v = found->second;
    v.runs++;
    v.abandoned += run.LeftEarly();
    uint64_t rights = 0;
    for (const AnsweredItem& it : run.items) {
        if (it.key == 0) continue; // left at this question: no answer
        Stat& s = v.byRecord[size_t(it.record)];
        s.asked++;
        s.chosen[size_t(it.key)]++;
        if (it.right) {
            s.right++;
            s.rightKey = it.key;
            rights |= uint64_t(1) << (it.record - 1);
        } else {
            s.keys[size_t(it.key)]++;
        }
        uint32_t bin = TimeBin(uint32_t((uint64_t(it.ms) + 5) / 10));
        if (bin >= s.bins.size()) s.bins.resize(bin + 1);
        s.bins[bin]++;
    }
    if (firstCompleted && !run.LeftEarly()) v.firsts.push_back(rights);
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
        TestQuestions t{test,        haveFile && now == TestVersion{size, crc},
                        {size, crc}, v.runs,
                        v.abandoned, {},
                        {},          {},
                        {}};
        std::vector<TestEntry> keptEntries;
        if (!t.current && LoadKeptVersion(folder, test, t.version, keptEntries, t.kept) && haveFile)
            t.changes = ChangesText(ChangedQuestions(keptEntries, entries));
        const std::vector<TestEntry>& shown = t.current ? entries : keptEntries;
        int count = int(shown.size());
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
            line.medianSeconds = Median(s.bins, s.asked);
            line.chosen = s.chosen;
            line.rightChoice = s.rightKey;
            if (size_t(q) <= shown.size()) {
                const TestEntry& e = shown[size_t(q - 1)];
                line.text = FieldText(e.Question);
                if (line.topWrong) line.topWrongText = FieldText(e.Choices[line.topWrong - 1]);
                for (size_t k = 0; k < 4; k++) line.choices[k] = FieldText(e.Choices[k]);
                std::string answer = FieldText(e.Answer);
                if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '4')
                    line.rightChoice = answer[0] - '0';
            }
            t.lines.push_back(std::move(line));
        }
        std::vector<QuestionLine*> byQuestion;
        for (QuestionLine& l : t.lines) byQuestion.push_back(&l);
        t.figures = AnalyseItems(v.firsts, count, byQuestion);
        for (QuestionLine& l : t.lines) Flag(l, t.figures);
        SortHardestFirst(t.lines);
        if (!t.current)
            report.notes.push_back(test + ": " + Plural(v.runs, "run", "runs") +
                                   " of another version of the test file (" +
                                   VersionText(t.version) + "), counted apart" +
                                   (t.kept.empty() ? "" : KeptNote(t)));
        if (t.current)
            report.tests.push_back(std::move(t));
        else
            older.push_back(std::move(t));
    }
    flushOlder();
    // Hostile logs can name any number of versions: those not counted apart, in one line each.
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
    std::string key;
    while (const AnswerRun* run = reader.Next()) {
        if (!(test.empty() || Upper(run->test) == test) || !since.Keep(&run->start) ||
            !until.Keep(&run->start))
            continue;
        bool first = false;
        if (!run->LeftEarly()) {
            key = NameKey(run->student);
            key += '\0';
            key += run->test;
            first = taken.insert(key).second;
        } else if (leftEarly.size() < MaxLeftEarlyTests || leftEarly.count(run->test)) {
            leftEarly[run->test].Add(*run);
        }
        tally.Add(*run, first);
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

// ---- Outputs ----------------------------------------------------------------------------

std::string FiguresText(const TestFigures& f) {
    std::string students = Plural(f.students, "student", "students");
    if (f.students == 0) return "No completed run: no figures of the test.";
    char buf[160];
    std::snprintf(buf, sizeof buf, "mean %.2f of %d right", f.mean, f.questions);
    std::string out = "First completed runs of " + students + ": " + buf;
    if (!f.enough)
        return out + "; the spread, the reliability and the discrimination need at least " +
               std::to_string(StudentsForAnalysis) + " students.";
    std::snprintf(buf, sizeof buf, ", standard deviation %.2f", *f.sd);
    out += buf;
    if (!f.kr20) return out + "; no reliability where every student has the same score.";
    out += ", reliability (KR-20) " + ThreeDecimals(f.kr20);
    if (f.sem) {
        std::snprintf(buf, sizeof buf, ", standard error of measurement %.2f", *f.sem);
        out += buf;
    }
    return out + ".";
}

namespace {

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

std::string TopWrong(const QuestionLine& l) {
    if (!l.topWrong) return "";
    std::string s = std::to_string(l.topWrong);
    if (!l.topWrongText.empty()) s += " " + l.topWrongText;
    return s + " (" + std::to_string(l.topWrongCount) + ")";
}

const char* const WrongHeading = "Wrong choice most taken";
const char* const QuestionHeading = "Question";

std::string Heading(const TestQuestions& t) {
    std::string h = t.test + ".TST, " + Plural(t.Completed(), "completed run", "completed runs") +
                    ", " + Plural(t.abandoned, "run left early", "runs left early");
    if (!t.current) h += ", another version of the file (" + VersionText(t.version) + ")";
    if (!t.kept.empty()) h += t.changes.empty() ? ", kept" : ", kept: " + t.changes;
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
        out += Fold(FiguresText(t.figures), width);
        for (const auto& l : t.lines)
            if (!l.flags.empty()) {
                out += Fold("Question " + std::to_string(l.question) + ": " + Joined(l.flags, ", "),
                            width);
            }
    }
    if (!report.notes.empty()) out += "\n";
    for (const auto& n : report.notes) out += Fold(n, width);
    return out;
}

std::string QuestionsAsCsv(const QuestionsReport& report, CsvStyle style) {
    CsvWriter csv(style);
    csv.Row({"test",
             "question",
             "text",
             "asked",
             "right",
             "percent_right",
             "top_wrong_choice",
             "top_wrong_count",
             "median_seconds",
             "right_choice",
             "choice1_count",
             "choice2_count",
             "choice3_count",
             "choice4_count",
             "facility",
             "discrimination",
             "flags",
             "students",
             "test_mean",
             "test_sd",
             "kr20",
             "sem"});
    for (const auto& t : report.tests) {
        if (!t.current) continue; // the rows name no version; the notes say what is left out
        for (const auto& l : t.lines) {
            csv.Text(l.test).Integer(l.question).Text(l.text).Integer(l.asked).Integer(l.right);
            csv.Decimal(OneDecimal(l.PercentRight())).Text(l.topWrongText);
            csv.Integer(l.topWrongCount).Decimal(OneDecimal(l.medianSeconds));
            if (l.rightChoice)
                csv.Integer(l.rightChoice);
            else
                csv.Text("");
            for (size_t k = 1; k <= 4; k++) csv.Integer(l.chosen[k]);
            csv.Decimal(ThreeDecimals(l.facility < 0 ? std::nullopt : std::optional(l.facility)));
            csv.Decimal(ThreeDecimals(l.discrimination)).Text(Joined(l.flags, "; "));
            const TestFigures& f = t.figures;
            csv.Integer(f.students);
            csv.Decimal(ThreeDecimals(f.students ? std::optional(f.mean) : std::nullopt));
            csv.Decimal(ThreeDecimals(f.sd)).Decimal(ThreeDecimals(f.kr20));
            csv.Decimal(ThreeDecimals(f.sem));
            csv.EndRow();
        }
    }
    return csv.Str();
}

std::string QuestionsAsJson(const QuestionsReport& report, const std::string& folder) {
    auto number = [](double v) { return v < 0 ? std::string("null") : OneDecimal(v); };
    auto figure = [](std::optional<double> v) { return v ? ThreeDecimals(v) : "null"; };
    std::string out = "{\n  \"folder\": " + Json(folder) + ",\n  \"tests\": [";
    for (size_t i = 0; i < report.tests.size(); i++) {
        const TestQuestions& t = report.tests[i];
        out += std::string(i ? "," : "") + "\n    {\"test\": " + Json(t.test) +
               ", \"current\": " + (t.current ? "true" : "false") +
               ", \"size\": " + std::to_string(t.version.size) +
               ", \"crc32\": " + std::to_string(t.version.crc) +
               ", \"runs\": " + std::to_string(t.runs) +
               ", \"runs_left_early\": " + std::to_string(t.abandoned) +
               ", \"students\": " + std::to_string(t.figures.students) + ", \"mean\": " +
               figure(t.figures.students ? std::optional(t.figures.mean) : std::nullopt) +
               ", \"sd\": " + figure(t.figures.sd) + ", \"kr20\": " + figure(t.figures.kr20) +
               ", \"sem\": " + figure(t.figures.sem) + ", \"questions\": [";
        for (size_t j = 0; j < t.lines.size(); j++) {
            const QuestionLine& l = t.lines[j];
            out +=
                std::string(j ? "," : "") + "\n      {\"question\": " + std::to_string(l.question) +
                ", \"text\": " + Json(l.text) + ", \"asked\": " + std::to_string(l.asked) +
                ", \"right\": " + std::to_string(l.right) +
                ", \"percent_right\": " + number(l.PercentRight()) +
                ", \"top_wrong_choice\": " + (l.topWrong ? std::to_string(l.topWrong) : "null") +
                ", \"top_wrong_text\": " + Json(l.topWrongText) +
                ", \"top_wrong_count\": " + std::to_string(l.topWrongCount) +
                ", \"median_seconds\": " + number(l.medianSeconds) +
                ", \"right_choice\": " + (l.rightChoice ? std::to_string(l.rightChoice) : "null") +
                ", \"choices\": [";
            for (size_t k = 1; k <= 4; k++)
                out += (k > 1 ? ", " : "") + std::string("{\"text\": ") + Json(l.choices[k - 1]) +
                       ", \"count\": " + std::to_string(l.chosen[k]) + "}";
            out += "], \"facility\": " +
                   figure(l.facility < 0 ? std::nullopt : std::optional(l.facility)) +
                   ", \"discrimination\": " + figure(l.discrimination) + ", \"flags\": [";
            for (size_t k = 0; k < l.flags.size(); k++) out += (k ? ", " : "") + Json(l.flags[k]);
            out += "]}";
        }
        out += "\n    ]}";
    }
    out += "\n  ],\n  \"notes\": [";
    for (size_t i = 0; i < report.notes.size(); i++)
        out += std::string(i ? "," : "") + "\n    " + Json(report.notes[i]);
    return out + "\n  ]\n}\n";
}

} // namespace ktool
