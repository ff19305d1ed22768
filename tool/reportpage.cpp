// The report pages. Everything a page needs is inside it: the style sheet, the charts as SVG
// and a small script that only adds sorting, so it opens offline, asks nothing of the
// network, and reads whole with scripts off. It goes out through an html::Page as it is made.
#include "reportpage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "report/markup.h"
#include "text.h"

namespace ktool {

// Made at build time from tool/report/report.css and report.js (tool/report/embed.cmake).
extern const unsigned char ReportStyle[], ReportScript[];
extern const size_t ReportStyleSize, ReportScriptSize;

namespace {

using html::Page;
using html::Text;
using Student = ClassReport::Student;

// ---- Figures ----------------------------------------------------------------------------

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long Seconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The time a run took as "m:ss" (empty when its clock was set back or it took over a day),
// with its seconds to sort by.
std::string Duration(const DateTime& a, const DateTime& b, std::string& sortKey) {
    long long s = Seconds(b) - Seconds(a);
    if (s < 0 || s > 86400) return sortKey = "";
    sortKey = std::to_string(s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    return buf;
}

std::string Percent(double v) {
    if (v < 0) return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Whether a percentage as the log writes it reads as a number, for sorting.
bool IsNumber(const char* text) {
    char* end = nullptr;
    std::strtod(text, &end);
    return end != text && *end == 0;
}

// The students in the order of their NameKey.
std::vector<const Student*> Sorted(const ClassReport& c) {
    std::vector<std::pair<const std::string*, const Student*>> byKey;
    byKey.reserve(c.students.size());
    for (const auto& [key, s] : c.students) byKey.emplace_back(&key, &s);
    std::sort(byKey.begin(), byKey.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<const Student*> out;
    out.reserve(byKey.size());
    for (const auto& [key, s] : byKey) out.push_back(s);
    return out;
}

// The tests' indices in the order of their names.
std::vector<uint16_t> TestsByName(const ClassReport& c) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < c.tests.size(); i++) out.push_back(uint16_t(i));
    std::sort(out.begin(), out.end(),
              [&](uint16_t a, uint16_t b) { return c.tests[a].name < c.tests[b].name; });
    return out;
}

bool Taken(const ClassReport::Cell& c) {
    return c.runs || c.leftEarly;
}

// ---- The summary ------------------------------------------------------------------------

void LowCell(Page& h, double best) {
    h << "<td class=\"num" << (best >= 0 && best <= LowResult ? " low\"" : "\"") << " data-sort=\""
      << Percent(best) << "\">";
    if (best >= 0 && best <= LowResult) h << "<span class=\"mark\">low</span> ";
    h << Percent(best) << "</td>";
}

void SummaryTable(Page& h, const std::vector<TestSummary>& tests,
                  const std::vector<std::string>& untaken, const std::string& id) {
    TableStart(h, id);
    h << "Summary by test";
    Columns(h, {{"Test", false},
                {"Students", true},
                {"Completed runs", true},
                {"Runs left early", true},
                {"Median best %", true},
                {"Mean best %", true},
                {"Best 75 % or below", true}});
    for (const TestSummary& t : tests) {
        h << "<tr>";
        Td(h, Text{t.test});
        NumCell(h, t.students);
        NumCell(h, t.runs);
        NumCell(h, t.abandoned);
        NumCell(h, Percent(t.median));
        NumCell(h, Percent(t.mean));
        NumCell(h, t.lowCount);
        h << "</tr>\n";
    }
    for (const std::string& t : untaken) {
        h << "<tr class=\"untaken\"><td>" << Text{t} << " (nobody has taken it yet)</td>";
        for (int i = 0; i < 3; i++) NumCell(h, 0);
        for (int i = 0; i < 3; i++) NumCell(h, "");
        h << "</tr>\n";
    }
    TableEnd(h);
}

void LowList(Page& h, const std::vector<TestSummary>& tests) {
    for (const TestSummary& t : tests) {
        if (t.low.empty()) continue;
        h << "<p class=\"low-list\"><strong>" << Text{t.test} << "</strong>, best result 75 % or "
          << "below: ";
        for (size_t i = 0; i < t.low.size(); i++)
            h << (i ? ", " : "") << "<span class=\"mark\">low</span> " << Text{t.low[i]} << " "
              << Percent(t.lowBest[i]);
        if (t.lowCount > (long long)LowNamesListed)
            h << " and " << Plural(t.lowCount - (long long)LowNamesListed, "other", "others")
              << " (marked in the overview)";
        h << ".</p>\n";
    }
}

// "3 students, 2 tests, 6 completed runs, 2 runs left early. Runs from ... to ...."
std::string CountsText(const ClassReport& c, const std::vector<TestSummary>& summary) {
    long long results = 0, abandoned = 0;
    for (const TestSummary& t : summary) {
        results += t.runs;
        abandoned += t.abandoned;
    }
    std::string out = Plural((long long)c.students.size(), "student", "students") + ", " +
                      Plural((long long)c.tests.size(), "test", "tests") + ", " +
                      Plural(results, "completed run", "completed runs") + ", " +
                      Plural(abandoned, "run left early", "runs left early") + ".";
    if (c.dated) out += " Runs from " + c.firstStart.Date() + " to " + c.latestStart.Date() + ".";
    return out;
}

// The counts, the dates, the notes and the summary that open a class.
void ClassHead(Page& h, const ClassReport& c, const std::string& prefix,
               const std::vector<TestSummary>& summary) {
    h << "<p class=\"lead\" id=\"" << prefix << "-counts\">" << CountsText(c, summary) << "</p>\n";
    std::vector<std::string> notes = c.reading.Notes();
    for (const auto& p : c.reading.Problems()) notes.push_back(p);
    for (const auto& n : c.questions.notes) notes.push_back(n);
    Notes(h, notes);
    if (summary.empty() && c.untaken.empty()) return;
    h << "<h3>Summary</h3>\n";
    SummaryTable(h, summary, c.untaken, prefix + "-summary");
    LowList(h, summary);
}

// ---- The overview and each test ---------------------------------------------------------

void Overview(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
              const std::string& id) {
    h << "<h3>Overview</h3>\n";
    TableStart(h, id);
    h << "Students by test";
    Columns(h, {{"Student", false},
                {"Test", false},
                {"Best %", true},
                {"Last %", true},
                {"Completed runs", true},
                {"Runs left early", true},
                {"Last run", false}});
    for (uint16_t t : TestsByName(c))
        for (const Student* s : students) {
            if (s->tests.size() <= t || !Taken(s->tests[t])) continue;
            const ClassReport::Cell& cell = s->tests[t];
            h << "<tr>";
            Td(h, Text{s->name});
            Td(h, Text{c.tests[t].name});
            LowCell(h, cell.best);
            NumCell(h, Percent(cell.last));
            NumCell(h, cell.runs);
            NumCell(h, cell.leftEarly);
            DateTd(h, cell.dated ? cell.lastDate.Time().Text() : "");
            h << "</tr>\n";
        }
    TableEnd(h);
}

const char* const Bands[10] = {"0–9",   "10–19", "20–29", "30–39", "40–49",
                               "50–59", "60–69", "70–79", "80–89", "90–100"};

// The chart's frame of plot: where its bars stand and how tall the tallest is.
struct Plot {
    static constexpr int left = 56, top = 24, width = 500, height = 160, band = width / 10;
    int most = 1;
    int Y(int n) const { return top + height - n * height / most; }
};

void ChartBars(Page& h, const ClassReport::Distribution& d, const Plot& p) {
    for (int n : {0, p.most})
        h << "<line class=\"grid\" x1=\"" << p.left << "\" x2=\"" << p.left + p.width << "\" y1=\""
          << p.Y(n) << "\" y2=\"" << p.Y(n) << "\"/>\n<text x=\"" << p.left - 6 << "\" y=\""
          << p.Y(n) + 4 << "\" text-anchor=\"end\">" << n << "</text>\n";
    for (int i = 0; i < 10; i++) {
        int x = p.left + i * p.band, n = d.bins[i], barTop = p.Y(n);
        h << "<rect class=\"bar\" data-band=\"" << Bands[i] << "\" data-count=\"" << n << "\" x=\""
          << x + 7 << "\" y=\"" << barTop << "\" width=\"" << p.band - 14 << "\" height=\""
          << p.top + p.height - barTop << "\"/>\n";
        h << "<text class=\"count\" x=\"" << x + p.band / 2 << "\" y=\"" << barTop - 5
          << "\" text-anchor=\"middle\">" << n << "</text>\n";
        h << "<text x=\"" << x + p.band / 2 << "\" y=\"" << p.top + p.height + 16
          << "\" text-anchor=\"middle\">" << Bands[i] << "</text>\n";
    }
}

void ChartAxes(Page& h, const Plot& p) {
    h << "<line class=\"axis\" x1=\"" << p.left << "\" x2=\"" << p.left + p.width << "\" y1=\""
      << p.top + p.height << "\" y2=\"" << p.top + p.height << "\"/>\n<line class=\"axis\" x1=\""
      << p.left << "\" x2=\"" << p.left << "\" y1=\"" << p.top << "\" y2=\"" << p.top + p.height
      << "\"/>\n";
    h << "<text x=\"" << p.left + p.width / 2 << "\" y=\"" << p.top + p.height + 38
      << "\" text-anchor=\"middle\">Percent right</text>\n";
    h << "<text transform=\"translate(16 " << p.top + p.height / 2
      << ") rotate(-90)\" text-anchor=\"middle\">Completed runs</text>\n</svg>\n";
}

// The chart scales to the width it is given (its viewBox), up to its drawn size.
void Chart(Page& h, const std::string& test, const ClassReport::Distribution& d,
           const std::string& id) {
    Plot p;
    for (int b : d.bins) p.most = std::max(p.most, b);
    auto title = [&] {
        h << Text{test} << ": scores of " << Plural(d.runs, "completed run", "completed runs");
    };
    h << "<figure>\n<svg id=\"" << id << "\" class=\"chart\" role=\"img\" "
      << "viewBox=\"0 0 600 250\" aria-labelledby=\"" << id << "-t " << id << "-d\">\n<title id=\""
      << id << "-t\">";
    title();
    h << "</title>\n<desc id=\"" << id << "-d\">Completed runs per band of percent right:";
    for (int i = 0; i < 10; i++) h << (i ? "," : "") << " " << Bands[i] << ": " << d.bins[i];
    h << ".</desc>\n";
    ChartBars(h, d, p);
    ChartAxes(h, p);
    h << "<figcaption>";
    title();
    h << ", by percent right.</figcaption>\n</figure>\n";
}

// How many runs took a choice, with a bar of its share of the answers; the right one said.
void ChoiceCell(Page& h, const QuestionLine& l, int k) {
    long long n = l.chosen[size_t(k)];
    int width = l.asked ? int(100 * n / l.asked) : 0;
    h << "<td class=\"num choice" << (k == l.rightChoice ? " right" : "") << "\" data-sort=\"" << n
      << "\"><span class=\"cbar\"><span style=\"width:" << width << "%\"></span></span> " << n;
    if (k == l.rightChoice)
        h << " <span aria-hidden=\"true\">✓</span><span class=\"visually\"> (right)</span>";
    h << "</td>";
}

void QuestionCell(Page& h, const QuestionLine& l) {
    h << "<td class=\"question\">"
      << Text{l.text.empty() ? "Question " + std::to_string(l.question) : l.text};
    if (!l.text.empty()) {
        h << "<span class=\"choices\">";
        for (size_t k = 0; k < 4; k++)
            if (!l.choices[k].empty()) h << " " << k + 1 << ". " << Text{l.choices[k]};
        h << "</span>";
    }
    h << "</td>";
}

std::string ChoiceText(const QuestionLine* l, int k) {
    if (k == 0) return "";
    std::string out = std::to_string(k);
    if (l && !l->choices[size_t(k - 1)].empty()) out += ". " + l->choices[size_t(k - 1)];
    return out;
}

void QuestionTable(Page& h, const TestQuestions& t, const std::string& id) {
    if (!t.current && t.kept.empty())
        h << "<p>" << Plural(t.runs, "run", "runs") << " of another version of " << Text{t.test}
          << ".TST, counted apart: its questions by number only.</p>\n";
    else if (!t.current)
        h << "<p>" << Plural(t.runs, "run", "runs") << " of another version of " << Text{t.test}
          << ".TST, counted apart, with its questions from the copy kept as " << Text{t.kept}
          << (t.changes.empty() ? "" : "; ") << Text{t.changes} << ".</p>\n";
    h << "<p class=\"figures\">" << Text{FiguresText(t.figures)} << "</p>\n";
    TableStart(h, id);
    h << "Questions of " << Text{t.test} << ", hardest first";
    Columns(h, {{"#", true},
                {"Question and choices", false},
                {"Right answer", false},
                {"Took 1", true},
                {"Took 2", true},
                {"Took 3", true},
                {"Took 4", true},
                {"Answered", true},
                {"Right %", true},
                {"Facility", true},
                {"Discrimination", true},
                {"Median s", true},
                {"Flags", false}});
    for (const QuestionLine& l : t.lines) {
        h << "<tr>";
        NumCell(h, l.question);
        QuestionCell(h, l);
        Td(h, Text{ChoiceText(&l, l.rightChoice)});
        for (int k = 1; k <= 4; k++) ChoiceCell(h, l, k);
        NumCell(h, l.asked);
        NumCell(h, OneDecimal(l.PercentRight()));
        NumCell(h, ThreeDecimals(l.facility < 0 ? std::nullopt : std::optional(l.facility)));
        NumCell(h, ThreeDecimals(l.discrimination));
        NumCell(h, OneDecimal(l.medianSeconds));
        h << "<td>";
        for (size_t f = 0; f < l.flags.size(); f++)
            h << (f ? "; " : "") << "<span class=\"flag\">" << Text{l.flags[f]} << "</span>";
        h << "</td></tr>\n";
    }
    TableEnd(h);
}

void Tests(Page& h, const ClassReport& c, const std::string& prefix) {
    int k = 0;
    for (uint16_t i : TestsByName(c)) {
        const ClassReport::Test& test = c.tests[i];
        std::string id = prefix + "-test-" + std::to_string(++k);
        h << "<section class=\"test\" id=\"" << id << "\">\n<h3>Test " << Text{test.name}
          << "</h3>\n";
        Chart(h, test.name, test.scores, id + "-chart");
        int v = 0;
        for (const TestQuestions& t : c.questions.tests)
            if (t.test == test.name) QuestionTable(h, t, id + "-questions-" + std::to_string(++v));
        if (v == 0) h << "<p>No answers recorded for this test.</p>\n";
        h << "</section>\n";
    }
}

// ---- Each student -----------------------------------------------------------------------

// What the words of a kept run left early are made of.
RunEnd EndOf(const ClassReport::RunSlot& r) {
    RunEnd e;
    e.status = r.status;
    e.ending = r.ending;
    e.signalNo = r.signalNo;
    e.endedAt = r.endedAt;
    e.storeCode = r.storeCode;
    e.shown = r.shown;
    e.questions = r.questions;
    e.right = r.right;
    e.startHour = r.start.hour;
    e.startMinute = r.start.minute;
    return e;
}

void RunRow(Page& h, const ClassReport& c, const ClassReport::RunSlot& r, long long n) {
    h << "<tr" << (r.abandoned ? " class=\"abandoned\"" : "") << ">";
    NumCell(h, n);
    DateTd(h, r.dated ? r.start.Time().Text() : "");
    Td(h, Text{c.tests[r.test].name});
    if (r.abandoned)
        h << "<td class=\"num\" data-sort=\"\">" << Text{EndingText(EndOf(r))} << "</td>";
    else
        NumCell(h, Text{r.percent}, IsNumber(r.percent) ? r.percent : "");
    if (r.dated)
        h << "<td class=\"num\" data-sort=\"" << int(r.right) << "\">" << int(r.right) << " of "
          << int(r.answered) << "</td>";
    else
        NumCell(h, "");
    std::string seconds, took = r.dated ? Duration(r.start.Time(), r.end.Time(), seconds) : "";
    NumCell(h, took, seconds);
    h << "</tr>\n";
}

void StudentRuns(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                 const std::string& prefix, size_t firstNumber) {
    h << "<section class=\"students\">\n<h3>Each student's runs</h3>\n";
    size_t k = firstNumber;
    for (const Student* s : students) {
        h << "<h4>" << Text{s->name} << "</h4>\n";
        if (s->earlier)
            h << "<p>The latest " << s->kept << " runs; "
              << Plural(s->earlier, "earlier run is", "earlier runs are")
              << " left out (keldrix-tool scores lists every result).</p>\n";
        TableStart(h, prefix + "-student-" + std::to_string(++k));
        h << "Runs of " << Text{s->name} << " in time order";
        Columns(h, {{"#", true},
                    {"Started", false},
                    {"Test", false},
                    {"Result", true},
                    {"Right", true},
                    {"Time taken", true}});
        long long n = s->earlier;
        c.Runs(*s, [&](const ClassReport::RunSlot& r) { RunRow(h, c, r, ++n); });
        TableEnd(h);
    }
    h << "</section>\n";
}

// The figures of the test version a review refers to, or null when none are known.
const TestQuestions* VersionOf(const ClassReport& c, const std::string& test, TestVersion v) {
    for (const TestQuestions& t : c.questions.tests)
        if (t.test == test && t.version == v) return &t;
    return nullptr;
}

void ReviewOfTest(Page& h, const ClassReport& c, const Student& s, uint16_t test,
                  const std::string& id) {
    const ClassReport::Cell& cell = s.tests[test];
    const std::string& name = c.tests[test].name;
    const TestQuestions* t = VersionOf(c, name, cell.reviewVersion);
    h << "<h5>" << Text{name} << "</h5>\n";
    if (cell.unseen) {
        h << "<p>The latest completed run has no answers record: nothing to review.</p>\n";
        return;
    }
    if (!cell.wrong) {
        h << "<p>Every question right in the latest completed run.</p>\n";
        return;
    }
    if (t && !t->current) h << "<p>Of another version of " << Text{name} << ".TST.</p>\n";
    TableStart(h, id);
    h << "Questions of " << Text{name} << " that " << Text{s.name}
      << " got wrong in the latest completed run";
    Columns(h,
            {{"#", true}, {"Question", false}, {"Their answer", false}, {"Right answer", false}});
    for (int q = 1; q <= 50; q++) {
        if (!(cell.wrong >> (q - 1) & 1)) continue;
        const QuestionLine* line = nullptr;
        if (t)
            for (const QuestionLine& l : t->lines)
                if (l.question == q) line = &l;
        h << "<tr>";
        NumCell(h, q);
        Td(h, Text{line && !line->text.empty() ? line->text : "Question " + std::to_string(q)});
        Td(h, Text{ChoiceText(line && !line->text.empty() ? line : nullptr, cell.Key(q))});
        Td(h, Text{ChoiceText(line && !line->text.empty() ? line : nullptr,
                              line ? line->rightChoice : 0)});
        h << "</tr>\n";
    }
    TableEnd(h);
}

// One sheet per student, each printed on a page of its own: what they got wrong in their
// latest completed run of each test.
void ReviewSheets(Page& h, const ClassReport& c, const std::vector<const Student*>& students,
                  const std::string& prefix, size_t firstNumber) {
    bool any = false;
    size_t k = firstNumber;
    std::vector<uint16_t> order = TestsByName(c);
    for (const Student* s : students) {
        k++;
        bool has = false;
        for (const auto& cell : s->tests) has = has || cell.reviewed;
        if (!has) continue;
        if (!any) h << "<h3 class=\"reviews\">Review sheets</h3>\n";
        any = true;
        std::string id = prefix + "-review-" + std::to_string(k);
        h << "<section class=\"review\" id=\"" << id << "\">\n<h4>Review sheet: " << Text{s->name}
          << "</h4>\n";
        for (uint16_t t : order)
            if (t < s->tests.size() && s->tests[t].reviewed)
                ReviewOfTest(h, c, *s, t, id + "-" + std::to_string(t + 1));
        h << "</section>\n";
    }
}

// ---- Pages ------------------------------------------------------------------------------

std::string_view Embedded(const unsigned char* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

void PageStart(Page& h, const std::string& title, const std::string& heading,
               const std::string& made) {
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         // Nothing may leave the page: no fonts, scripts, images or links to fetch.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         "<title>"
      << Text{title} << "</title>\n<style>\n"
      << Embedded(ReportStyle, ReportStyleSize) << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>" << Text{heading} << "</h1>\n<p class=\"lead\">Made by keldrix-tool on "
      << Text{made}
      << " from each class folder's score log PLOXE.SCR, answers log PLOXE.ANS and "
         "test files.<span class=\"js-only\"> Click a column's title to sort its "
         "table.</span></p>\n</header>\n<main>\n";
}

void PageEnd(Page& h) {
    h << "</main>\n<script>\n"
      << Embedded(ReportScript, ReportScriptSize) << "</script>\n</body>\n</html>\n";
}

std::string ClassPrefix(size_t index) {
    // Made by insert, where "c" + std::to_string(index) draws a false -Wrestrict from g++ 12.
    return std::to_string(index).insert(0, 1, 'c');
}

void ClassTitle(Page& h, const ClassReport& c, const std::string& prefix) {
    h << "<section class=\"class\" id=\"" << prefix << "\">\n<h2>Class folder <code>"
      << Text{c.folder} << "</code></h2>\n";
}

// One class whole, as a section of the one page.
void ClassSection(Page& h, const ClassReport& c, size_t index) {
    std::string prefix = ClassPrefix(index);
    ClassTitle(h, c, prefix);
    ClassHead(h, c, prefix, Summaries(c));
    if (c.students.empty()) {
        h << "<p>No runs recorded yet.</p>\n</section>\n";
        return;
    }
    std::vector<const Student*> students = Sorted(c);
    Overview(h, c, students, prefix + "-overview");
    Tests(h, c, prefix);
    StudentRuns(h, c, students, prefix, 0);
    ReviewSheets(h, c, students, prefix, 0);
    h << "</section>\n";
}

std::string ReportTitle(const std::vector<std::string>& folders) {
    std::string title = "KELDRIX class report: ";
    for (size_t i = 0; i < folders.size(); i++) title += (i ? ", " : "") + folders[i];
    return title;
}

bool WritePage(const ReportSource& source, Page& h) {
    PageStart(h, ReportTitle(source.folders), "Class report", source.made);
    for (size_t i = 0; i < source.folders.size(); i++) {
        ClassReport c;
        if (!source.gather(i, c)) return false;
        ClassSection(h, c, i + 1);
    }
    PageEnd(h);
    return true;
}

// ---- A folder of pages ------------------------------------------------------------------

std::string ClassPage(size_t index) {
    return "class-" + std::to_string(index) + ".html";
}

std::string StudentsPage(size_t index, size_t part) {
    return "class-" + std::to_string(index) + "-students-" + std::to_string(part) + ".html";
}

// What the index shows of a class once its pages are written.
struct ClassEntry {
    std::string folder, counts;
    std::vector<TestSummary> summary;
    std::vector<std::string> untaken;
};

WriteResult WriteOne(const std::string& path, const std::function<void(Page&)>& make,
                     std::vector<std::string>& written, std::string& error) {
    WriteResult r = html::WriteAtomically(
        path,
        [&](Page& h) {
            make(h);
            return true;
        },
        error);
    if (r == WriteResult::Written) written.push_back(path);
    return r;
}

// The links to a class's pages of students: "Students 1 to 500: Aaron to Bea".
void StudentsLinks(Page& h, const std::vector<const Student*>& students, size_t index) {
    h << "<h3>Students</h3>\n<ul class=\"pages\">\n";
    for (size_t from = 0, part = 1; from < students.size(); from += StudentsPerPage, part++) {
        size_t to = std::min(students.size(), from + StudentsPerPage);
        h << "<li><a href=\"" << StudentsPage(index, part) << "\">Students " << from + 1 << " to "
          << to << ": " << Text{students[from]->name} << " to " << Text{students[to - 1]->name}
          << "</a></li>\n";
    }
    h << "</ul>\n";
}

WriteResult WriteClassPages(const std::string& folder, const ClassReport& c, size_t index,
                            const std::string& made, std::vector<std::string>& written,
                            std::string& error) {
    std::string prefix = ClassPrefix(index);
    std::vector<TestSummary> summary = Summaries(c);
    std::vector<const Student*> students = Sorted(c);
    std::string title = "KELDRIX class report: " + c.folder;
    WriteResult r = WriteOne(
        JoinPath(folder, ClassPage(index)),
        [&](Page& h) {
            PageStart(h, title, "Class report", made);
            h << "<p><a href=\"index.html\">All classes</a></p>\n";
            ClassTitle(h, c, prefix);
            ClassHead(h, c, prefix, summary);
            if (students.empty()) h << "<p>No runs recorded yet.</p>\n";
            Tests(h, c, prefix);
            if (!students.empty()) StudentsLinks(h, students, index);
            h << "</section>\n";
            PageEnd(h);
        },
        written, error);
    for (size_t from = 0, part = 1; r == WriteResult::Written && from < students.size();
         from += StudentsPerPage, part++) {
        std::vector<const Student*> some(
            students.begin() + long(from),
            students.begin() + long(std::min(students.size(), from + StudentsPerPage)));
        r = WriteOne(
            JoinPath(folder, StudentsPage(index, part)),
            [&](Page& h) {
                PageStart(h,
                          title + ", students " + std::to_string(from + 1) + " to " +
                              std::to_string(from + some.size()),
                          "Class report", made);
                h << "<p><a href=\"" << ClassPage(index) << "\">The class</a> · <a "
                  << "href=\"index.html\">All classes</a></p>\n";
                ClassTitle(h, c, prefix);
                Overview(h, c, some, prefix + "-overview-" + std::to_string(part));
                StudentRuns(h, c, some, prefix, from);
                ReviewSheets(h, c, some, prefix, from);
                h << "</section>\n";
                PageEnd(h);
            },
            written, error);
    }
    return r;
}

} // namespace

bool WriteReport(const ReportSource& source, std::ostream& out) {
    return html::WriteTo(out, [&](html::Page& page) { return WritePage(source, page); });
}

WriteResult WriteReportFile(const std::string& path, const ReportSource& source,
                            std::string& error) {
    return html::WriteAtomically(
        path, [&](html::Page& page) { return WritePage(source, page); }, error);
}

WriteResult WriteReportFolder(const std::string& folder, const ReportSource& source,
                              std::vector<std::string>& written, std::string& error) {
    if (!MakeFolders(folder, error)) return WriteResult::Failed;
    std::vector<ClassEntry> entries;
    for (size_t i = 0; i < source.folders.size(); i++) {
        ClassReport c;
        if (!source.gather(i, c)) {
            error = "";
            return WriteResult::Failed;
        }
        WriteResult r = WriteClassPages(folder, c, i + 1, source.made, written, error);
        if (r != WriteResult::Written) return r;
        ClassEntry e{c.folder, "", Summaries(c), c.untaken};
        e.counts = CountsText(c, e.summary);
        entries.push_back(std::move(e));
    }
    return WriteOne(
        JoinPath(folder, "index.html"),
        [&](Page& h) {
            PageStart(h, ReportTitle(source.folders), "Class reports", source.made);
            for (size_t i = 0; i < entries.size(); i++) {
                const ClassEntry& e = entries[i];
                std::string prefix = ClassPrefix(i + 1);
                h << "<section class=\"class-summary\" id=\"" << prefix << "\">\n<h2><a href=\""
                  << ClassPage(i + 1) << "\">Class folder <code>" << Text{e.folder}
                  << "</code></a></h2>\n<p class=\"lead\">" << Text{e.counts} << "</p>\n";
                SummaryTable(h, e.summary, e.untaken, prefix + "-summary");
                LowList(h, e.summary);
                h << "</section>\n";
            }
            PageEnd(h);
        },
        written, error);
}

} // namespace ktool
