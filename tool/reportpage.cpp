// The report page. Everything it needs is inside it: the style sheet, the charts as SVG and
// a small script that only adds sorting, so it opens offline, asks nothing of the network,
// and reads whole with scripts off. It goes out through an html::Page as it is made.
#include "reportpage.h"

#include <algorithm>
#include <cstdio>

#include "report/markup.h"

namespace ktool {

// Made at build time from tool/report/report.css and report.js (tool/report/embed.cmake).
extern const unsigned char ReportStyle[], ReportScript[];
extern const size_t ReportStyleSize, ReportScriptSize;

namespace {

using html::Page;
using html::Text;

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

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The students in the order of their NameKey.
std::vector<const ClassReport::Student*> Sorted(const ClassReport& c) {
    std::vector<std::pair<std::string, const ClassReport::Student*>> byKey;
    for (const auto& [key, s] : c.students) byKey.emplace_back(key, &s);
    std::sort(byKey.begin(), byKey.end());
    std::vector<const ClassReport::Student*> out;
    for (const auto& [key, s] : byKey) out.push_back(s);
    return out;
}

// ---- Sections ---------------------------------------------------------------------------

void Overview(Page& h, const ClassReport& c, const std::string& id) {
    h << "<h3>Overview</h3>\n";
    TableStart(h, id);
    h << "Students by test";
    Columns(h, {{"Student", false},
                {"Test", false},
                {"Best %", true},
                {"Last %", true},
                {"Runs", true},
                {"Left early", true},
                {"Last run", false}});
    for (const ClassReport::Student* s : Sorted(c))
        for (const auto& [test, cell] : s->tests) {
            h << "<tr>";
            Td(h, Text{s->name});
            Td(h, Text{test});
            Num(h, Percent(cell.best));
            Num(h, Percent(cell.last));
            Num(h, cell.runs);
            Num(h, cell.leftEarly);
            DateTd(h, cell.lastKey ? cell.lastDate.Text() : "");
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

void Chart(Page& h, const std::string& test, const ClassReport::Distribution& d,
           const std::string& id) {
    Plot p;
    for (int b : d.bins) p.most = std::max(p.most, b);
    auto title = [&] {
        h << Text{test} << ": scores of " << Count(d.runs, "completed run", "completed runs");
    };
    h << "<figure>\n<svg id=\"" << id << "\" class=\"chart\" role=\"img\" width=\"600\" "
      << "height=\"250\" viewBox=\"0 0 600 250\" aria-labelledby=\"" << id << "-t " << id
      << "-d\">\n<title id=\"" << id << "-t\">";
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

void QuestionTable(Page& h, const TestQuestions& t, const std::string& id) {
    if (!t.current)
        h << "<p>" << Count(t.runs, "run", "runs") << " of another version of " << Text{t.test}
          << ".TST, counted apart: its questions by number only.</p>\n";
    TableStart(h, id);
    h << "Questions of " << Text{t.test} << ", hardest first";
    Columns(h, {{"#", true},
                {"Question", false},
                {"Asked", true},
                {"Right", true},
                {"Right %", true},
                {"Wrong choice most taken", false},
                {"Times", true},
                {"Median s", true}});
    for (const QuestionLine& l : t.lines) {
        h << "<tr>";
        Num(h, l.question);
        Td(h, Text{l.text});
        Num(h, l.asked);
        Num(h, l.right);
        Num(h, OneDecimal(l.PercentRight()));
        h << "<td>";
        if (l.topWrong) h << l.topWrong << ". " << Text{l.topWrongText};
        h << "</td>";
        Num(h, l.topWrongCount);
        Num(h, OneDecimal(l.medianSeconds));
        h << "</tr>\n";
    }
    TableEnd(h);
}

void Tests(Page& h, const ClassReport& c, const std::string& prefix) {
    int k = 0;
    for (const auto& [test, d] : c.tests) {
        std::string id = prefix + "-test-" + std::to_string(++k);
        h << "<section class=\"test\" id=\"" << id << "\">\n<h3>Test " << Text{test} << "</h3>\n";
        Chart(h, test, d, id + "-chart");
        int v = 0;
        for (const TestQuestions& t : c.questions.tests)
            if (t.test == test) QuestionTable(h, t, id + "-questions-" + std::to_string(++v));
        if (v == 0) h << "<p>No answers recorded for this test.</p>\n";
        h << "</section>\n";
    }
}

void RunRow(Page& h, const ClassReport::RunLine& r, long long n) {
    h << "<tr" << (r.abandoned ? " class=\"abandoned\"" : "") << ">";
    Num(h, n);
    DateTd(h, r.dated ? r.start.Text() : "");
    Td(h, Text{r.test});
    if (r.abandoned)
        Td(h, Text{r.ending});
    else
        Td(h, Text{r.percent});
    if (r.dated)
        h << "<td>" << r.right << " of " << r.answered << "</td>";
    else
        Td(h, "");
    std::string seconds, took = r.dated ? Duration(r.start, r.end, seconds) : "";
    Num(h, took, seconds);
    h << "</tr>\n";
}

void StudentRuns(Page& h, const ClassReport& c, const std::string& prefix) {
    h << "<section class=\"students\">\n<h3>Each student's runs</h3>\n";
    int k = 0;
    for (const ClassReport::Student* s : Sorted(c)) {
        h << "<h4>" << Text{s->name} << "</h4>\n";
        if (s->earlier)
            h << "<p>The latest " << s->runs.size() << " runs; "
              << Count(s->earlier, "earlier run is", "earlier runs are")
              << " left out (keldrix-tool scores lists every result).</p>\n";
        TableStart(h, prefix + "-student-" + std::to_string(++k));
        h << "Runs of " << Text{s->name} << " in time order";
        Columns(h, {{"#", true},
                    {"Started", false},
                    {"Test", false},
                    {"Result", false},
                    {"Right", false},
                    {"Time taken", true}});
        long long n = s->earlier;
        for (const auto& r : s->runs) RunRow(h, r, ++n);
        TableEnd(h);
    }
    h << "</section>\n";
}

void ClassSection(Page& h, const ClassReport& c, int index) {
    // Made by insert, where "c" + std::to_string(index) draws a false -Wrestrict from g++ 12.
    std::string prefix = std::to_string(index).insert(0, 1, 'c');
    long long results = 0, abandoned = 0;
    for (const auto& [key, s] : c.students)
        for (const auto& [test, cell] : s.tests) {
            results += cell.runs;
            abandoned += cell.abandoned;
        }
    std::vector<std::string> notes = c.reading.Notes();
    for (const auto& p : c.reading.Problems()) notes.push_back(p);
    for (const auto& n : c.questions.notes) notes.push_back(n);
    h << "<section class=\"class\" id=\"" << prefix << "\">\n<h2>Class folder <code>"
      << Text{c.folder} << "</code></h2>\n<p class=\"lead\" id=\"" << prefix << "-counts\">"
      << Count((long long)c.students.size(), "student", "students") << ", "
      << Count((long long)c.tests.size(), "test", "tests") << ", "
      << Count(results, "completed run", "completed runs") << ", "
      << Count(abandoned, "abandoned run", "abandoned runs") << ".</p>\n";
    Notes(h, notes);
    if (c.students.empty()) {
        h << "<p>No runs recorded yet.</p>\n</section>\n";
        return;
    }
    Overview(h, c, prefix + "-overview");
    Tests(h, c, prefix);
    StudentRuns(h, c, prefix);
    h << "</section>\n";
}

std::string_view Embedded(const unsigned char* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// The whole page (a failed write is found by the Page's Finish).
bool WritePage(const std::vector<ClassReport>& classes, Page& h) {
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         // Nothing may leave the page: no fonts, scripts, images or links to fetch.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         "<title>KELDRIX class report: ";
    for (size_t i = 0; i < classes.size(); i++) h << (i ? ", " : "") << Text{classes[i].folder};
    h << "</title>\n<style>\n"
      << Embedded(ReportStyle, ReportStyleSize) << "</style>\n</head>\n<body>\n"
      << "<header>\n<h1>Class report</h1>\n<p class=\"lead\">Made by keldrix-tool "
         "from each class folder's score log PLOXE.SCR, answers log PLOXE.ANS and "
         "test files.<span class=\"js-only\"> Click a column's title to sort its "
         "table.</span></p>\n</header>\n<main>\n";
    for (size_t i = 0; i < classes.size(); i++) ClassSection(h, classes[i], int(i + 1));
    h << "</main>\n<script>\n"
      << Embedded(ReportScript, ReportScriptSize) << "</script>\n</body>\n</html>\n";
    return true;
}

} // namespace

bool WriteReport(const std::vector<ClassReport>& classes, std::ostream& out) {
    return html::WriteTo(out, [&](html::Page& page) { return WritePage(classes, page); });
}

WriteResult WriteReportFile(const std::string& path, const std::vector<ClassReport>& classes,
                            std::string& error) {
    return html::WriteAtomically(
        path, [&](html::Page& page) { return WritePage(classes, page); }, error);
}

} // namespace ktool
