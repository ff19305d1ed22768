// The report's class sections: the counts and summary that open a class, the overview and
// each test's chart and questions; and the figures the report's sections share.
#include "reportsections.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text.h"

namespace ktool::reportpage {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, so that a year starts in March and
    // a leap day comes last in it.
    y -= m <= 2;
    // Division rounds toward zero, so a negative year is first moved down by 399: year -1 gives
    // era -1, not 0. That keeps yoe within 0 to 399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    // Days since 1 March, from 0: 1 March gives 0 and 29 February, as month 11, gives 337 + 28 =
    // 365. The 153 / 5 follows the run of 31 and 30 day months from March on.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself, era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// No time zone or clock change is taken into account; DurationCell uses only the difference of two
// such values.
long long Seconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// A negative value stands for no result and gives an empty text, which leaves a cell blank and
// sorts it first.
std::string Percent(double v) {
    if (v < 0) return "";
    // Hundredths written as integers where the value lies well inside the hundredth that
    // "%.2f" rounds it to (most are results, which are whole hundredths); any other, and
    // one near halfway, as the library writes it.
    double x = v * 100, h = std::nearbyint(x);
    // Below 1e12 the cast and the 20 bytes given to to_chars suffice. 66.67 becomes n = 6667 and
    // "66.67"; 0.05 becomes n = 5 and "0.05". 0.125 gives x = 12.5, which is 0.5 from h, so the
    // library decides. NaN fails the comparisons and negative zero the sign test, so both go there
    // too.
    if (!std::signbit(v) && x < 1e12 && std::fabs(x - h) < 0.25) {
        auto n = (long long)h;
        char text[24];
        char* end = std::to_chars(text, text + 20, n / 100).ptr;
        *end++ = '.';
        *end++ = char('0' + n / 10 % 10);
        *end++ = char('0' + n % 10);
        return std::string(text, end);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// True when the student finished or left at least one run of the test; Overview leaves out the
// other pairs of student and test.
bool Taken(const ClassReport::Cell& c) {
    return c.runs || c.leftEarly;
}

} // namespace

// ---- Figures ----------------------------------------------------------------------------

void DurationCell(Page& h, const DateTime& a, const DateTime& b) {
    // Most runs end on the day they start: then only the times of day differ.
    bool sameDay = a.year == b.year && a.month == b.month && a.day == b.day;
    long long s =
        sameDay ? (b.hour - a.hour) * 3600LL + (b.minute - a.minute) * 60 + (b.second - a.second)
                : Seconds(b) - Seconds(a);
    // An end before the start, or more than a day after it, gives a blank cell rather than a
    // duration. Exactly 86400 seconds still counts and shows as 1440:00.
    if (s < 0 || s > 86400) return NumCell(h, "");
    char key[24], took[24];
    // The cell sorts by whole seconds and shows minutes and seconds: 125 gives the key "125" and
    // the text "2:05". Sorted by the shown text, "10:00" could come before "2:05". Both views
    // point into local arrays, which NumCell copies from before they go.
    std::string_view sortKey(key, size_t(std::to_chars(key, key + sizeof key, s).ptr - key));
    char* end = std::to_chars(took, took + sizeof took, s / 60).ptr;
    *end++ = ':';
    *end++ = char('0' + s % 60 / 10);
    *end++ = char('0' + s % 10);
    NumCell(h, std::string_view(took, size_t(end - took)), sortKey);
}

bool IsNumber(const char* text) {
    // The form the program writes, "75.00", told at once; any other as the library reads it.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // At most three digits are taken, so "1000.00" falls through to the library. Each test below
    // runs only if the one before it held, so nothing past the terminating null is read.
    int n = 0;
    while (n < 3 && digit(text[n])) n++;
    if (n > 0 && text[n] == '.' && digit(text[n + 1]) && digit(text[n + 2]) && text[n + 3] == 0)
        return true;
    char* end = nullptr;
    std::strtod(text, &end);
    // The whole text must be used up, and at least one character of it: "" and "12x" are no
    // numbers. What strtod takes, such as leading spaces, an exponent or "inf", passes here as
    // well.
    return end != text && *end == 0;
}

// Students in order of their key in c.students, not of the name shown. Only pointers are sorted,
// so no key or student is copied; the result points into c and holds only while c lives and its
// students are not changed.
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

// Gives indexes into c.tests, not the tests, because a student's cells are found by the same
// index. Overview and Tests both go through it and so list the tests in one order. The indexes
// have 16 bits, which limits c.tests to 65536 entries.
std::vector<uint16_t> TestsByName(const ClassReport& c) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < c.tests.size(); i++) out.push_back(uint16_t(i));
    std::sort(out.begin(), out.end(),
              [&](uint16_t a, uint16_t b) { return c.tests[a].name < c.tests[b].name; });
    return out;
}

// k counts choices from 1, while l->choices counts from 0. With k = 0 the cell is empty; with no
// line, or an empty choice, it holds the number alone. Otherwise it reads like "2. Paris", with
// the choice escaped.
void ChoiceTd(Page& h, const QuestionLine* l, int k) {
    std::string_view choice = k != 0 && l ? std::string_view(l->choices[size_t(k - 1)]) : "";
    // A choice this long can only come from a line with k not 0, so the number is written without
    // testing k again.
    if (choice.size() > html::RoomyText) {
        h << "<td>" << k << ". " << Text{choice} << "</td>";
        return;
    }
    // The 40 bytes cover the tags, the ". " and up to 12 characters of number.
    char* at = h.Room(html::EscapedRoom(choice) + 40);
    at = html::Copy(at, "<td>");
    if (k != 0) at = std::to_chars(at, at + 12, k).ptr;
    if (!choice.empty()) at = html::Escaped(html::Copy(at, ". "), choice);
    h.Commit(html::Copy(at, "</td>"));
}

// ---- The summary ------------------------------------------------------------------------

namespace {

// A best of exactly LowResult still counts as low. A negative one, meaning no result, does not: it
// gives a blank cell without the mark. The word "low" is written out, so the mark does not hang on
// styling alone, and data-sort keeps it out of the sorting.
void LowCell(Page& h, double best) {
    h << "<td class=\"num" << (best >= 0 && best <= LowResult ? " low\"" : "\"") << " data-sort=\""
      << Percent(best) << "\">";
    if (best >= 0 && best <= LowResult) h << "<span class=\"mark\">low</span> ";
    h << Percent(best) << "</td>";
}

} // namespace

// One row for each test in the order given, then the untaken ones. Each row must fill the seven
// columns named below, in their order.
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
        // Counts are a true 0 for a test nobody took, but a median, a mean and a number of low
        // results have nothing to be drawn from and stay blank.
        for (int i = 0; i < 3; i++) NumCell(h, 0);
        for (int i = 0; i < 3; i++) NumCell(h, "");
        h << "</tr>\n";
    }
    TableEnd(h);
}

// t.low and t.lowBest run side by side: entry i of each belongs to the same student.
void LowList(Page& h, const std::vector<TestSummary>& tests) {
    for (const TestSummary& t : tests) {
        if (t.low.empty()) continue;
        h << "<p class=\"low-list\"><strong>" << Text{t.test} << "</strong>, best result 75 % or "
          << "below: ";
        for (size_t i = 0; i < t.low.size(); i++)
            h << (i ? ", " : "") << "<span class=\"mark\">low</span> " << Text{t.low[i]} << " "
              << Percent(t.lowBest[i]);
        // lowCount counts all low students, while the names listed stop at LowNamesListed. If that
        // were 10 and lowCount 13, the line would end with "and 3 others".
        if (t.lowCount > (long long)LowNamesListed)
            h << " and " << Plural(t.lowCount - (long long)LowNamesListed, "other", "others")
              << " (marked in the overview)";
        h << ".</p>\n";
    }
}

// Runs are added up over the summary's tests, students and tests counted from c. The index page
// shows this same text, so both places agree as long as each passes the summary of the same class.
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
    // The first and latest start are read only when c.dated says there are dates.
    if (c.dated) out += " Runs from " + c.firstStart.Date() + " to " + c.latestStart.Date() + ".";
    return out;
}

void ClassHead(Page& h, const ClassReport& c, const std::string& prefix,
               const std::vector<TestSummary>& summary) {
    h << "<p class=\"lead\" id=\"" << prefix << "-counts\">" << CountsText(c, summary) << "</p>\n";
    // The notes are gathered into a copy so that the three sources make one list: what the reading
    // noted, its problems, then the notes on questions. Notes writes nothing if all are empty.
    std::vector<std::string> notes = c.reading.Notes();
    for (const auto& p : c.reading.Problems()) notes.push_back(p);
    for (const auto& n : c.questions.notes) notes.push_back(n);
    Notes(h, notes);
    // With neither taken nor untaken tests, the heading would stand over an empty table.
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
    // Rows go test by test, and within a test in the order of students, which may be only one
    // page's share of the class.
    for (uint16_t t : TestsByName(c))
        for (const Student* s : students) {
            // A student's list of cells may be shorter than the class's list of tests, so its size
            // is tested before the index is used.
            if (s->tests.size() <= t || !Taken(s->tests[t])) continue;
            const ClassReport::Cell& cell = s->tests[t];
            h << "<tr>";
            Td(h, Text{s->name});
            Td(h, Text{c.tests[t].name});
            LowCell(h, cell.best);
            NumCell(h, Percent(cell.last));
            NumCell(h, cell.runs);
            NumCell(h, cell.leftEarly);
            // Text is given this buffer to write the date in; it has to outlive the DateTd call,
            // which copies the characters into the page.
            char date[16];
            DateTd(h, cell.dated ? cell.lastDate.Text(date) : "");
            h << "</tr>\n";
        }
    TableEnd(h);
}

// Entry i labels bin i of a Distribution. Each band spans ten whole percents but the last, which
// takes in 100 as well.
const char* const Bands[10] = {"0–9",   "10–19", "20–29", "30–39", "40–49",
                               "50–59", "60–69", "70–79", "80–89", "90–100"};

namespace {

// The chart's frame of plot: where its bars stand and how tall the tallest is.
struct Plot {
    static constexpr int left = 56, top = 24, width = 500, height = 160, band = width / 10;
    // Starts at 1 and is only ever raised, so Y never divides by zero, even for a test with no
    // completed runs.
    int most = 1;
    // SVG counts y downward, so a higher count gives a smaller y: 0 lies at 184 and most at 24.
    // With most = 3, a count of 1 lies at 184 - 53 = 131.
    int Y(int n) const { return top + height - n * height / most; }
};

void ChartBars(Page& h, const ClassReport::Distribution& d, const Plot& p) {
    // Two grid lines, each with its count beside it: one at the foot and one at the tallest bar.
    for (int n : {0, p.most})
        h << "<line class=\"grid\" x1=\"" << p.left << "\" x2=\"" << p.left + p.width << "\" y1=\""
          << p.Y(n) << "\" y2=\"" << p.Y(n) << "\"/>\n<text x=\"" << p.left - 6 << "\" y=\""
          << p.Y(n) + 4 << "\" text-anchor=\"end\">" << n << "</text>\n";
    for (int i = 0; i < 10; i++) {
        // Bands are 50 wide, so band 3 starts at 56 + 150 = 206. Its bar starts 7 further in and
        // is 36 wide, which leaves 14 between bars.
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

// Drawn after the bars, so the axes lie on top of them. This also closes the svg that Chart
// opened.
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
    // Has to come before ChartBars, since each height is measured against the tallest bin.
    for (int b : d.bins) p.most = std::max(p.most, b);
    // The same words serve as the drawing's title and as the caption below it.
    auto title = [&] {
        h << Text{test} << ": scores of " << Plural(d.runs, "completed run", "completed runs");
    };
    h << "<figure>\n<svg id=\"" << id << "\" class=\"chart\" role=\"img\" "
      << "viewBox=\"0 0 600 250\" aria-labelledby=\"" << id << "-t " << id << "-d\">\n<title id=\""
      << id << "-t\">";
    title();
    h << "</title>\n<desc id=\"" << id << "-d\">Completed runs per band of percent right:";
    // The counts are also spelled out in desc, for readers who cannot see the bars.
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
    // Whole percents, rounded down: 1 of 3 answers gives 33. With no answers the bar has no width.
    // The product is made in long long, before the cast.
    int width = l.asked ? int(100 * n / l.asked) : 0;
    h << "<td class=\"num choice" << (k == l.rightChoice ? " right" : "") << "\" data-sort=\"" << n
      << "\"><span class=\"cbar\"><span style=\"width:" << width << "%\"></span></span> " << n;
    if (k == l.rightChoice)
        h << " <span aria-hidden=\"true\">✓</span><span class=\"visually\"> (right)</span>";
    h << "</td>";
}

void QuestionCell(Page& h, const QuestionLine& l) {
    // Text only views its string. The one made for a question without words lives until this
    // statement ends, so it must be written here and not kept in a Text for later.
    h << "<td class=\"question\">"
      << Text{l.text.empty() ? "Question " + std::to_string(l.question) : l.text};
    if (!l.text.empty()) {
        h << "<span class=\"choices\">";
        // Choices keep their numbers when an empty one is skipped: with the second empty, the list
        // reads 1, 3, 4.
        for (size_t k = 0; k < 4; k++)
            if (!l.choices[k].empty()) h << " " << k + 1 << ". " << Text{l.choices[k]};
        h << "</span>";
    }
    h << "</td>";
}

void QuestionTable(Page& h, const TestQuestions& t, const std::string& id) {
    // Runs of the current version need no remark. Those of another version say whether a kept copy
    // supplied the wording, or the questions are known by number only.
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
        ChoiceTd(h, &l, l.rightChoice);
        // ChoiceCell takes the choice's own number, 1 to 4, which also indexes l.chosen; l.choices
        // starts at 0 instead.
        for (int k = 1; k <= 4; k++) ChoiceCell(h, l, k);
        NumCell(h, l.asked);
        NumCell(h, OneDecimal(l.PercentRight()));
        // A negative facility means there is none, and is handed on as an empty optional.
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

} // namespace

// Ids are numbered by place in name order, since a test's name need not be fit for an id: the
// first test of c1 is "c1-test-1", its chart "c1-test-1-chart" and its first table
// "c1-test-1-questions-1".
void Tests(Page& h, const ClassReport& c, const std::string& prefix) {
    int k = 0;
    for (uint16_t i : TestsByName(c)) {
        const ClassReport::Test& test = c.tests[i];
        std::string id = prefix + "-test-" + std::to_string(++k);
        h << "<section class=\"test\" id=\"" << id << "\">\n<h3>Test " << Text{test.name}
          << "</h3>\n";
        Chart(h, test.name, test.scores, id + "-chart");
        int v = 0;
        // One test can have several entries here, one for each version its runs were taken on.
        // Each gets a table of its own, and v keeps their ids apart.
        for (const TestQuestions& t : c.questions.tests)
            if (t.test == test.name) QuestionTable(h, t, id + "-questions-" + std::to_string(++v));
        if (v == 0) h << "<p>No answers recorded for this test.</p>\n";
        h << "</section>\n";
    }
}

} // namespace ktool::reportpage
