// The report page. Everything it needs is inside it: the style sheet, the charts as SVG and
// a small script that only adds sorting, so it opens offline, asks nothing of the network,
// and reads whole with scripts off. Every text from a log or a test file goes through Html()
// once, where it is put into the page.
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "files.h"
#include "text.h"

namespace ktool {

namespace {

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

// Where one student's figures on one test go: found once for each pair, then by one look-up.
struct Slot {
    ClassReport::Student* student;
    ClassReport::Cell* cell;
    ClassReport::Distribution* distribution;
};
using Slots = std::unordered_map<std::string, Slot>; // by NameKey, a zero byte, the test

void AddRun(ClassReport& report, const ClassRun& run, std::string& key, Slots& slots) {
    const std::string& name = run.score ? run.score->student : run.answers->student;
    const std::string& test = run.score ? run.score->test : run.answers->test;
    key.clear();
    AppendNameKey(key, name);
    size_t nameLength = key.size();
    key += '\0';
    key += test;
    auto [at, fresh] = slots.try_emplace(key);
    if (fresh) {
        ClassReport::Student& st = report.students[key.substr(0, nameLength)];
        if (st.name.empty()) st.name = std::string(Trim(name));
        at->second = {&st, &st.tests[test], &report.tests[test]};
    }
    ClassReport::Student& s = *at->second.student;
    ClassReport::Cell& c = *at->second.cell;
    ClassReport::RunLine line;
    line.test = test;
    if (const AnswerRun* a = run.answers) {
        line.dated = true;
        line.start = a->start;
        line.end = a->end;
        if (a->start.Key() >= c.lastKey) {
            c.lastKey = a->start.Key();
            c.lastDate = a->start;
        }
        for (const auto& it : a->items) {
            line.right += it.right;
            line.answered += it.key != 0;
        }
        line.shown = int(a->items.size());
        line.questions = a->questionCount;
    }
    if (run.score) {
        line.percent = Trim(run.score->percentText);
        if (run.score->percent) {
            double p = *run.score->percent;
            c.runs++;
            c.best = std::max(c.best, p);
            c.last = p;
            ClassReport::Distribution& d = *at->second.distribution;
            d.bins[std::min(9, int(p) / 10)]++;
            d.runs++;
        }
    } else {
        c.abandoned++;
        line.abandoned = true; // its test is listed, though no run of it may be completed
    }
    s.runs.push_back(std::move(line));
    if (s.runs.size() > RunsShownPerStudent) {
        s.runs.pop_front();
        s.earlier++;
    }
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

// ---- Pieces of the page -----------------------------------------------------------------

const char* const Style = R"(
:root { color-scheme: light; }
body { font: 15px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif;
  color: #1b1b1b; background: #fff; max-width: 70rem; margin: 0 auto; padding: 1rem 1.5rem 3rem; }
h1 { font-size: 1.6rem; margin: .5rem 0; }
code { font-family: ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace; }
h2 { font-size: 1.35rem; margin: 2rem 0 .5rem; padding-bottom: .2rem; border-bottom: 2px solid #0072B2; }
h3 { font-size: 1.1rem; margin: 1.5rem 0 .4rem; }
p.lead { margin: .2rem 0 1rem; color: #333; }
.notes { border-left: 4px solid #E69F00; background: #fff7e6; padding: .4rem 1rem; margin: .5rem 0 1rem; }
.notes li { margin: .15rem 0; }
table { border-collapse: collapse; margin: .4rem 0 1.2rem; }
th, td { padding: .25rem .6rem; border-bottom: 1px solid #d9d9d9; text-align: left; vertical-align: top; }
thead th { position: sticky; top: 0; background: #eef3f7; border-bottom: 2px solid #9fb3c4; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
th button { font: inherit; font-weight: bold; color: inherit; background: none; border: 0; padding: 0; cursor: pointer; text-align: inherit; }
th button:focus-visible { outline: 2px solid #0072B2; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
tr.abandoned td { color: #4d4d4d; font-style: italic; }
figure { margin: .4rem 0 1rem; }
figcaption { font-size: .9rem; color: #333; }
svg text { font: 12px system-ui, sans-serif; fill: #1b1b1b; }
svg .bar { fill: #0072B2; }
svg .axis { stroke: #1b1b1b; stroke-width: 1; }
svg .grid { stroke: #d9d9d9; stroke-width: 1; }
.visually { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
.js-only { display: none; }
.js .js-only { display: inline; }
@media print {
  body { max-width: none; padding: 0; font-size: 10.5pt; }
  thead th { position: static; background: none; }
  .notes { background: none; }
  thead { display: table-header-group; }
  tr, figure { break-inside: avoid; }
  .class + .class, .students, .test { break-before: page; }
  th button::after { content: none !important; }
}
)";

const char* const Script = R"(
(function () {
  document.documentElement.classList.add("js");
  function key(cell) {
    var k = cell.getAttribute("data-sort");
    return k === null ? cell.textContent.trim() : k;
  }
  document.querySelectorAll("table.sortable").forEach(function (table) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (th, col) {
      var b = document.createElement("button");
      b.type = "button";
      while (th.firstChild) b.appendChild(th.firstChild);
      th.appendChild(b);
      b.addEventListener("click", function () {
        var up = th.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(heads, function (h) { h.removeAttribute("aria-sort"); });
        th.setAttribute("aria-sort", up ? "ascending" : "descending");
        var num = th.classList.contains("num"), body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) {
          var x = key(a.cells[col]), y = key(b.cells[col]), r;
          if (num) r = (x === "" ? -1 : parseFloat(x)) - (y === "" ? -1 : parseFloat(y));
          else r = x.localeCompare(y);
          return up ? r : -r;
        });
        rows.forEach(function (r) { body.appendChild(r); });
      });
    });
  });
})();
)";

struct Column {
    const char* title;
    bool number;
};

std::string TableStart(const std::string& id, const std::string& caption,
                       std::initializer_list<Column> columns) {
    std::string h = "<table class=\"sortable\" id=\"" + id + "\">\n<caption class=\"visually\">" +
                    caption + "</caption>\n<thead><tr>";
    for (const Column& c : columns)
        h += std::string("<th scope=\"col\"") + (c.number ? " class=\"num\"" : "") + ">" + c.title +
             "</th>";
    return h + "</tr></thead>\n<tbody>\n";
}

std::string Td(const std::string& html) {
    return "<td>" + html + "</td>";
}

// A number cell; sortKey is what the script sorts by ("" sorts first).
std::string Num(const std::string& text, const std::string& sortKey) {
    return "<td class=\"num\" data-sort=\"" + sortKey + "\">" + text + "</td>";
}
std::string Num(const std::string& text) {
    return Num(text, text);
}
std::string Num(long long n) {
    return Num(std::to_string(n));
}

std::string Notes(const std::vector<std::string>& lines) {
    if (lines.empty()) return "";
    std::string h = "<div class=\"notes\" role=\"note\"><ul>\n";
    for (const auto& l : lines) h += "<li>" + Html(l) + "</li>\n";
    return h + "</ul></div>\n";
}

std::string Overview(const ClassReport& c, const std::string& id) {
    std::string h = "<h3>Overview</h3>\n" + TableStart(id, "Students by test",
                                                       {{"Student", false},
                                                        {"Test", false},
                                                        {"Best %", true},
                                                        {"Last %", true},
                                                        {"Runs", true},
                                                        {"Abandoned", true},
                                                        {"Last run", false}});
    for (const ClassReport::Student* s : Sorted(c))
        for (const auto& [test, cell] : s->tests) {
            std::string last = cell.lastKey ? cell.lastDate.Text() : "";
            h += "<tr>" + Td(Html(s->name)) + Td(Html(test)) + Num(Percent(cell.best)) +
                 Num(Percent(cell.last)) + Num(cell.runs) + Num(cell.abandoned) +
                 "<td data-sort=\"" + last + "\">" + (last.empty() ? "&#8212;" : last) +
                 "</td></tr>\n";
        }
    return h + "</tbody></table>\n";
}

const char* const Bands[10] = {"0–9",   "10–19", "20–29", "30–39", "40–49",
                               "50–59", "60–69", "70–79", "80–89", "90–100"};

std::string Chart(const std::string& test, const ClassReport::Distribution& d,
                  const std::string& id) {
    const int left = 56, top = 24, plotW = 500, plotH = 160, band = plotW / 10;
    int most = 1;
    for (int b : d.bins) most = std::max(most, b);
    std::string title =
        Html(test) + ": scores of " + Count(d.runs, "completed run", "completed runs");
    std::string desc = "Completed runs per band of percent right:";
    for (int i = 0; i < 10; i++)
        desc += std::string(i ? "," : "") + " " + Bands[i] + ": " + std::to_string(d.bins[i]);
    std::string h = "<figure>\n<svg id=\"" + id + "\" class=\"chart\" role=\"img\" width=\"600\" " +
                    "height=\"250\" viewBox=\"0 0 600 250\" aria-labelledby=\"" + id + "-t " + id +
                    "-d\">\n<title id=\"" + id + "-t\">" + title + "</title>\n<desc id=\"" + id +
                    "-d\">" + desc + ".</desc>\n";
    auto y = [&](int n) { return top + plotH - n * plotH / most; };
    for (int n : {0, most}) {
        h += "<line class=\"grid\" x1=\"" + std::to_string(left) + "\" x2=\"" +
             std::to_string(left + plotW) + "\" y1=\"" + std::to_string(y(n)) + "\" y2=\"" +
             std::to_string(y(n)) + "\"/>\n<text x=\"" + std::to_string(left - 6) + "\" y=\"" +
             std::to_string(y(n) + 4) + "\" text-anchor=\"end\">" + std::to_string(n) + "</text>\n";
    }
    for (int i = 0; i < 10; i++) {
        int x = left + i * band, n = d.bins[i], barTop = y(n);
        h += "<rect class=\"bar\" data-band=\"" + std::string(Bands[i]) + "\" data-count=\"" +
             std::to_string(n) + "\" x=\"" + std::to_string(x + 7) + "\" y=\"" +
             std::to_string(barTop) + "\" width=\"" + std::to_string(band - 14) + "\" height=\"" +
             std::to_string(top + plotH - barTop) + "\"/>\n";
        h += "<text class=\"count\" x=\"" + std::to_string(x + band / 2) + "\" y=\"" +
             std::to_string(barTop - 5) + "\" text-anchor=\"middle\">" + std::to_string(n) +
             "</text>\n";
        h += "<text x=\"" + std::to_string(x + band / 2) + "\" y=\"" +
             std::to_string(top + plotH + 16) + "\" text-anchor=\"middle\">" + Bands[i] +
             "</text>\n";
    }
    h += "<line class=\"axis\" x1=\"" + std::to_string(left) + "\" x2=\"" +
         std::to_string(left + plotW) + "\" y1=\"" + std::to_string(top + plotH) + "\" y2=\"" +
         std::to_string(top + plotH) + "\"/>\n<line class=\"axis\" x1=\"" + std::to_string(left) +
         "\" x2=\"" + std::to_string(left) + "\" y1=\"" + std::to_string(top) + "\" y2=\"" +
         std::to_string(top + plotH) + "\"/>\n";
    h += "<text x=\"" + std::to_string(left + plotW / 2) + "\" y=\"" +
         std::to_string(top + plotH + 38) + "\" text-anchor=\"middle\">Percent right</text>\n";
    h += "<text transform=\"translate(16 " + std::to_string(top + plotH / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">Completed runs</text>\n</svg>\n";
    return h + "<figcaption>" + title + ", by percent right.</figcaption>\n</figure>\n";
}

std::string QuestionTable(const TestQuestions& t, const std::string& id) {
    std::string h;
    if (!t.current)
        h += "<p>" +
             Html(Count(t.runs, "run", "runs") + " of another version of " + t.test +
                  ".TST, counted apart: its questions by number only.") +
             "</p>\n";
    h += TableStart(id, "Questions of " + Html(t.test) + ", hardest first",
                    {{"#", true},
                     {"Question", false},
                     {"Asked", true},
                     {"Right", true},
                     {"Right %", true},
                     {"Wrong choice most taken", false},
                     {"Times", true},
                     {"Median s", true}});
    for (const QuestionLine& l : t.lines) {
        std::string wrong = l.topWrong ? std::to_string(l.topWrong) + ". " + l.topWrongText : "";
        h += "<tr>" + Num(l.question) + Td(Html(l.text)) + Num(l.asked) + Num(l.right) +
             Num(OneDecimal(l.PercentRight())) + Td(Html(wrong)) + Num(l.topWrongCount) +
             Num(OneDecimal(l.medianSeconds)) + "</tr>\n";
    }
    return h + "</tbody></table>\n";
}

std::string Tests(const ClassReport& c, const std::string& prefix) {
    std::string h;
    int k = 0;
    for (const auto& [test, d] : c.tests) {
        std::string id = prefix + "-test-" + std::to_string(++k);
        h += "<section class=\"test\" id=\"" + id + "\">\n<h3>Test " + Html(test) + "</h3>\n" +
             Chart(test, d, id + "-chart");
        int v = 0;
        for (const TestQuestions& t : c.questions.tests)
            if (t.test == test) h += QuestionTable(t, id + "-questions-" + std::to_string(++v));
        if (v == 0) h += "<p>No answers recorded for this test.</p>\n";
        h += "</section>\n";
    }
    return h;
}

std::string StudentRuns(const ClassReport& c, const std::string& prefix) {
    std::string h = "<section class=\"students\">\n<h3>Each student's runs</h3>\n";
    int k = 0;
    for (const ClassReport::Student* s : Sorted(c)) {
        std::string id = prefix + "-student-" + std::to_string(++k);
        h += "<h4>" + Html(s->name) + "</h4>\n";
        if (s->earlier)
            h += "<p>The latest " + std::to_string(s->runs.size()) + " runs; " +
                 Count(s->earlier, "earlier run is", "earlier runs are") +
                 " left out (keldrix-tool scores lists every result).</p>\n";
        h += TableStart(id, "Runs of " + Html(s->name) + " in time order",
                        {{"#", true},
                         {"Started", false},
                         {"Test", false},
                         {"Result", false},
                         {"Right", false},
                         {"Time taken", true}});
        long long n = s->earlier;
        for (const auto& r : s->runs) {
            std::string date = r.dated ? r.start.Text() : "";
            std::string result = r.abandoned ? "abandoned at question " + std::to_string(r.shown) +
                                                   " of " + std::to_string(r.questions)
                                             : r.percent;
            std::string right =
                r.dated ? std::to_string(r.right) + " of " + std::to_string(r.answered) : "";
            std::string seconds, took = r.dated ? Duration(r.start, r.end, seconds) : "";
            h += std::string("<tr") + (r.abandoned ? " class=\"abandoned\"" : "") + ">" + Num(++n) +
                 "<td data-sort=\"" + date + "\">" + (date.empty() ? "&#8212;" : date) + "</td>" +
                 Td(Html(r.test)) + Td(Html(result)) + Td(right) + Num(took, seconds) + "</tr>\n";
        }
        h += "</tbody></table>\n";
    }
    return h + "</section>\n";
}

std::string ClassSection(const ClassReport& c, int index) {
    std::string prefix = "c" + std::to_string(index);
    long long results = 0, abandoned = 0;
    for (const auto& [key, s] : c.students)
        for (const auto& [test, cell] : s.tests) {
            results += cell.runs;
            abandoned += cell.abandoned;
        }
    std::vector<std::string> notes = c.reading.Notes();
    for (const auto& p : c.reading.Problems()) notes.push_back(p);
    for (const auto& n : c.questions.notes) notes.push_back(n);
    std::string h = "<section class=\"class\" id=\"" + prefix + "\">\n<h2>Class folder <code>" +
                    Html(c.folder) + "</code></h2>\n<p class=\"lead\" id=\"" + prefix +
                    "-counts\">" + Count((long long)c.students.size(), "student", "students") +
                    ", " + Count((long long)c.tests.size(), "test", "tests") + ", " +
                    Count(results, "completed run", "completed runs") + ", " +
                    Count(abandoned, "abandoned run", "abandoned runs") + ".</p>\n" + Notes(notes);
    if (c.students.empty()) return h + "<p>No runs recorded yet.</p>\n</section>\n";
    return h + Overview(c, prefix + "-overview") + Tests(c, prefix) + StudentRuns(c, prefix) +
           "</section>\n";
}

} // namespace

std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    return out;
}

bool GatherClass(const std::string& folder, ClassReport& report, std::string& error) {
    report.folder = folder;
    std::string scores = ScoreLogIn(folder);
    if (scores.empty()) {
        error = "no score log " + JoinPath(folder, ScoreLogName) + "; 'keldrix-tool init " +
                folder + "' creates an empty one";
        return false;
    }
    QuestionTally tally;
    std::string key;
    Slots slots;
    bool read = ReadClass(
        scores, AnswerLogIn(folder),
        [&](const ClassRun& run) {
            if (run.answers) tally.Add(*run.answers);
            AddRun(report, run, key, slots);
        },
        report.reading, error);
    report.questions = tally.Report(folder);
    return read;
}

std::string ReportHtml(const std::vector<ClassReport>& classes) {
    std::string names;
    for (const auto& c : classes) names += (names.empty() ? "" : ", ") + c.folder;
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    // Nothing may leave the page: no fonts, scripts, images or links to fetch.
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                    "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
                    "<title>KELDRIX class report: " +
                    Html(names) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n" +
                    "<header>\n<h1>Class report</h1>\n<p class=\"lead\">Made by keldrix-tool "
                    "from each class folder's score log PLOXE.SCR, answers log PLOXE.ANS and "
                    "test files.<span class=\"js-only\"> Click a column's title to sort its "
                    "table.</span></p>\n</header>\n<main>\n";
    for (size_t i = 0; i < classes.size(); i++) h += ClassSection(classes[i], int(i + 1));
    return h + "</main>\n<script>" + Script + "</script>\n</body>\n</html>\n";
}

} // namespace ktool
