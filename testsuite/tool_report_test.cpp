// keldrix-tool report: the page's texts escaped once, its markup well formed, the page put in
// place whole or not at all, nothing fetched from elsewhere, several classes on one page, long
// histories cut to the latest runs, logs without answers, the summary, choices and review sheets
// of a small class, the summary's best results and untaken tests, the time each run took, dates
// from and until, one spelling per student, large classes, a folder of pages and its names, the
// date a page says it was made.
#include <gmock/gmock.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "answers_fixture.h"
#include "formats/records.h"
#include "report.h"
#include "report/markup.h"
#include "reportsections.h"
#include "scorelog.h"
#include "testfile.h"
#include "text.h"
#include "tool_helpers.h"

using ::testing::HasSubstr;

namespace {

// What is wrong with a page's markup, or "": it opens and ends as a page, every element is
// closed in the order it was opened, no id is given twice, and each row of a table's body has
// a cell for every column of its head.
std::string MarkupProblem(const std::string& page) {
    if (!page.starts_with("<!DOCTYPE html>\n<html")) return "no page start";
    if (!page.ends_with("</html>\n")) return "no page end";
    const std::set<std::string> empty = {"meta", "br", "hr", "img", "input", "link"};
    std::vector<std::string> open;
    std::set<std::string> ids;
    std::vector<int> columns; // of each table open
    int cells = 0;
    for (size_t at = page.find('<', 1); at != std::string::npos; at = page.find('<', at)) {
        size_t end = page.find('>', at);
        if (end == std::string::npos) return "a tag never ends";
        std::string tag = page.substr(at + 1, end - at - 1);
        at = end + 1;
        bool closing = tag[0] == '/';
        std::string name = tag.substr(closing, tag.find_first_of(" />", closing) - closing);
        if (closing) {
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes <" + (open.empty() ? "" : open.back()) + ">";
            open.pop_back();
            if (name == "tr" && cells && (columns.empty() || cells != columns.back()))
                return "a row of " + std::to_string(cells) + " cells";
            if (name == "table") columns.pop_back();
            continue;
        }
        if (size_t id = tag.find(" id=\""); id != std::string::npos) {
            std::string value = tag.substr(id + 5, tag.find('"', id + 5) - id - 5);
            if (!ids.insert(value).second) return "id " + value + " given twice";
        }
        if (name == "style" || name == "script") { // their text is no markup
            at = page.find("</" + name + ">", at);
            if (at == std::string::npos) return "<" + name + "> never closed";
            at += name.size() + 3;
            continue;
        }
        if (tag.ends_with("/") || empty.count(name)) continue;
        open.push_back(name);
        if (name == "table") columns.push_back(0);
        if (name == "th" && !columns.empty()) columns.back()++;
        if (name == "tr") cells = 0;
        if (name == "td") cells++;
    }
    return open.empty() ? "" : "<" + open.back() + "> never closed";
}

// Answers to the first n questions of TestBytes(n) or more: the first right of them right,
// the others each given the next choice.
std::vector<Answer> Answers(int n, int right) {
    std::vector<Answer> out;
    for (int q = 1; q <= n; q++) {
        int key = (q - 1) % 4 + 1;
        out.push_back({q, q <= right ? key : key % 4 + 1, 1000});
    }
    return out;
}

} // namespace

TEST(ReportHtml, EscapesEveryTextOnce) {
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Tom & \"Jerry\" 'O'", "Tom &amp; &quot;Jerry&quot; &#39;O&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Bérard", "Bérard"},
        {"bfg|~ %()=?;$# \x01\x7f\xa6\xbc", "bfg|~ %()=?;$# \x01\x7f\xa6\xbc"},
    };
    for (const Case& c : cases) EXPECT_EQ(ktool::Html(c.text), c.html) << c.text;
}

// The page goes out in pieces, so it is put in place only once it is whole: what stood
// there before stays until then, and nothing else is left in the folder.
TEST_F(ToolDir, ReportPagePutInPlaceWholeOrNotAtAll) {
    Write("report.htm", "old page");
    const std::string big(100000, 'x'); // larger than what the page holds at a time
    std::string error;
    auto page = [&](bool fails) {
        return [&, fails](ktool::html::Page& h) {
            h << big << ktool::html::Text{"<&>"};
            return !fails;
        };
    };
    EXPECT_EQ(ktool::html::WriteAtomically(Path("report.htm"), page(true), error),
              ktool::WriteResult::Failed);
    EXPECT_EQ(error, "the file could not be made whole");
    EXPECT_EQ(Read("report.htm"), "old page");
    EXPECT_EQ(Names(), std::vector<std::string>{"report.htm"});
    ASSERT_EQ(ktool::html::WriteAtomically(Path("report.htm"), page(false), error),
              ktool::WriteResult::Written)
        << error;
    EXPECT_EQ(Read("report.htm"), big + "&lt;&amp;&gt;");
    EXPECT_EQ(Names(), std::vector<std::string>{"report.htm"});

    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"REPORT.HTM", "report.htm stands under the same name for the program"},
        {"nowhere/report.htm", "cannot create a file in"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ktool::html::WriteAtomically(Path(c.path), page(false), error),
                  ktool::WriteResult::Failed)
            << c.path;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.path;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"report.htm"});
}

namespace {
class Report : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "b");
        ClassLogs a;
        a.Test("WORDS", TestBytes(2));
        a.Completed("<b>Eve</b> & co", "WORDS", {{1, 1, 900}, {2, 1, 1000}}, {2026, 5, 4, 8, 0, 0});
        a.Abandoned("<b>Eve</b> & co", "WORDS", {{2, 0, 0}}, {2026, 5, 4, 8, 5, 0});
        a.Save(Path("a"));
        ClassLogs b; // a long history, and no answers log
        b.Test("PAIRS", TestBytes(1));
        for (int i = 0; i < 130; i++)
            b.Completed("Max", "PAIRS", {{1, 1 + i % 2, 500}}, {2026, 5, 4, 9, 0, 0}, false);
        b.Save(Path("b"));
        std::filesystem::remove(dir / "b/PLOXE.ANS");
    }
};
} // namespace

TEST_F(Report, OnePageForTwoClassesThatAsksForNothing) {
    ToolRun r = Tool({"report", Path("a"), Path("b"), "-o", Path("out.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("wrote " + Path("out.html") + ": 2 classes, 2 students, 2 tests"));
    std::string page = Read("out.html");
    EXPECT_THAT(page, HasSubstr("<h4>&lt;b&gt;Eve&lt;/b&gt; &amp; co</h4>"));
    EXPECT_EQ(page.find("<b>Eve"), std::string::npos);
    EXPECT_EQ(page.find("&amp;lt;"), std::string::npos) << "escaped twice";
    for (const char* fetch : {" src=", " href=", "url(", "@import", "http:", "https:"})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
    EXPECT_THAT(page, HasSubstr("default-src 'none'"));
    EXPECT_THAT(page, HasSubstr("<h2>Class folder <code>" + Path("a") + "</code></h2>"));
    EXPECT_THAT(page, HasSubstr("<h2>Class folder <code>" + Path("b") + "</code></h2>"));
    EXPECT_THAT(page, HasSubstr("1 student, 1 test, 1 completed run, 1 run left early. Runs from "
                                "2026-05-04 to 2026-05-04.</p>\n<h3>Summary</h3>"))
        << "no notes where every result has its answers";
    EXPECT_THAT(page, HasSubstr("1 student, 1 test, 130 completed runs, 0 runs left early.</p>"))
        << "no dates without an answers log";
    EXPECT_THAT(page, HasSubstr("The latest 100 runs; 30 earlier runs are left out"));
    EXPECT_THAT(page, HasSubstr("<rect class=\"bar\" data-band=\"0–9\" data-count=\"65\""));
    EXPECT_THAT(page, HasSubstr("<rect class=\"bar\" data-band=\"90–100\" data-count=\"65\""));
    EXPECT_THAT(page, HasSubstr("@media print"));
    EXPECT_EQ(MarkupProblem(page), "");
    EXPECT_THAT(page, HasSubstr("<title id=\"c1-test-1-chart-t\">WORDS: scores of 1 completed "
                                "run</title>"));
    EXPECT_THAT(page, HasSubstr("<table class=\"sortable\" id=\"c1-test-1-questions-1\">"));
    EXPECT_THAT(page, HasSubstr("<table class=\"sortable\" id=\"c1-student-1\">"));
    EXPECT_THAT(page, HasSubstr("<h3>Test PAIRS</h3>\n"));
    EXPECT_THAT(page, HasSubstr("<p>No answers recorded for this test.</p>\n</section>\n"));
    // Max's latest 100 runs, numbered on from the 30 left out; without answers, a run has no
    // date, rights or time.
    std::string max = page.substr(page.find("<h4>Max</h4>"));
    size_t rows = 0;
    for (size_t at = max.find("<td>PAIRS</td>"); at != std::string::npos;
         at = max.find("<td>PAIRS</td>", at + 1))
        rows++;
    EXPECT_EQ(rows, 100u);
    const char* undated = "</td><td data-sort=\"\">&#8212;</td><td>PAIRS</td><td class=\"num\" ";
    const char* noRights = "</td><td class=\"num\" data-sort=\"\"></td><td class=\"num\" "
                           "data-sort=\"\"></td></tr>\n";
    EXPECT_THAT(max, HasSubstr("<tbody>\n<tr><td class=\"num\" data-sort=\"31\">31" +
                               std::string(undated) + "data-sort=\"100.00\">100.00" + noRights));
    EXPECT_THAT(max,
                HasSubstr("<tr><td class=\"num\" data-sort=\"130\">130" + std::string(undated) +
                          "data-sort=\"0.00\">0.00" + noRights + "</tbody>"));
}

TEST_F(Report, StandardOutputAndFailures) {
    ToolRun r = Tool({"report", Path("a"), "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 15), "<!DOCTYPE html>");
    r = Tool({"report", Path("nowhere")});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("no folder " + Path("nowhere")));
    std::filesystem::remove(dir / "a/PLOXE.SCR");
    r = Tool({"report", Path("a"), "-o", Path("x.html")});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("no score log " + Path("a/PLOXE.SCR")));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.html"));
}

// One small class shown whole: a name written four ways is one student, listed before
// others whose runs came first; the summary's median, mean and low mark; best and last
// percent of 100 and 0; the time each run took; a run left early; a result without answers;
// an even count of answers for a median; every figure of the chart; every choice counted;
// the review sheets of the latest completed runs.
TEST_F(ToolDir, ReportFiguresOfASmallClass) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2)); // right choices 1 and 2
    logs.Completed("Zoe", "WORDS", {{1, 1, 1000}, {2, 1, 3000}}, {2026, 5, 3, 7, 0, 0},
                   {2026, 5, 3, 7, 0, 9});
    logs.Completed("Ann", "WORDS", {{1, 1, 1000}, {2, 2, 2000}}, {2026, 5, 4, 8, 0, 0},
                   {2026, 5, 4, 8, 1, 5});
    logs.Completed(" ANN ", "WORDS", {{2, 1, 4000}, {1, 3, 500}}, {2026, 5, 5, 9, 30, 0},
                   {2026, 5, 5, 9, 40, 0});
    logs.Abandoned("ann", "WORDS", {{1, 1, 600}, {2, 0, 0}}, {2026, 5, 6, 10, 0, 0});
    logs.Test("XRAY", TestBytes(1));
    logs.Completed("aNN", "XRAY", {{1, 1, 1000}}, {2026, 5, 7, 11, 0, 0});
    for (const char* name : {"Zyx", "Zyw", "Zyv", "Zyu", "Zyt", "Zys"})
        logs.Completed(name, "XRAY", {{1, 1, 1000}}, {2026, 5, 7, 11, 0, 0});
    logs.Completed("Zyx", "XRAY", {{1, 1, 1000}}, {2026, 5, 8, 11, 0, 0}, false);
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    EXPECT_THAT(page,
                HasSubstr("8 students, 2 tests, 11 completed runs, 1 run left early. Runs "
                          "from 2026-05-03 to 2026-05-07.</p>\n"
                          "<div class=\"notes\" role=\"note\"><ul>\n"
                          "<li>1 result has no answers record (no date)</li>\n</ul></div>\n"));
    const char* expected[] = {
        // The summary: Ann's best 100 and Zoe's 50, their median and mean; Zoe marked.
        "<tr><td>WORDS</td><td class=\"num\" data-sort=\"2\">2</td><td class=\"num\" "
        "data-sort=\"3\">3</td><td class=\"num\" data-sort=\"1\">1</td><td class=\"num\" "
        "data-sort=\"75.00\">75.00</td><td class=\"num\" data-sort=\"75.00\">75.00</td><td "
        "class=\"num\" data-sort=\"1\">1</td></tr>\n"
        "<tr><td>XRAY</td><td class=\"num\" data-sort=\"7\">7</td><td class=\"num\" "
        "data-sort=\"8\">8</td><td class=\"num\" data-sort=\"0\">0</td><td class=\"num\" "
        "data-sort=\"100.00\">100.00</td>",
        "<p class=\"low-list\"><strong>WORDS</strong>, best result 75 % or below: <span "
        "class=\"mark\">low</span> Zoe 50.00.</p>\n",
        // Overview, by test and student
        "<tr><td>Ann</td><td>WORDS</td><td class=\"num\" data-sort=\"100.00\">100.00</td><td "
        "class=\"num\" data-sort=\"0.00\">0.00</td><td class=\"num\" data-sort=\"2\">2</td><td "
        "class=\"num\" data-sort=\"1\">1</td><td data-sort=\"2026-05-05 09:30\">2026-05-05 "
        "09:30</td></tr>\n",
        "<tr><td>Zoe</td><td>WORDS</td><td class=\"num low\" data-sort=\"50.00\"><span "
        "class=\"mark\">low</span> 50.00</td><td class=\"num\" data-sort=\"50.00\">50.00</td><td "
        "class=\"num\" data-sort=\"1\">1</td><td class=\"num\" data-sort=\"0\">0</td><td "
        "data-sort=\"2026-05-03 07:00\">2026-05-03 07:00</td></tr>\n",
        // the chart
        "<desc id=\"c1-test-1-chart-d\">Completed runs per band of percent right: 0–9: 1, "
        "10–19: 0, 20–29: 0, 30–39: 0, 40–49: 0, 50–59: 1, 60–69: 0, 70–79: 0, 80–89: 0, "
        "90–100: 1.</desc>\n"
        "<line class=\"grid\" x1=\"56\" x2=\"556\" y1=\"184\" y2=\"184\"/>\n"
        "<text x=\"50\" y=\"188\" text-anchor=\"end\">0</text>\n"
        "<line class=\"grid\" x1=\"56\" x2=\"556\" y1=\"24\" y2=\"24\"/>\n"
        "<text x=\"50\" y=\"28\" text-anchor=\"end\">1</text>\n"
        "<rect class=\"bar\" data-band=\"0–9\" data-count=\"1\" x=\"63\" y=\"24\" width=\"36\" "
        "height=\"160\"/>\n"
        "<text class=\"count\" x=\"81\" y=\"19\" text-anchor=\"middle\">1</text>\n"
        "<text x=\"81\" y=\"200\" text-anchor=\"middle\">0–9</text>\n"
        "<rect class=\"bar\" data-band=\"10–19\" data-count=\"0\" x=\"113\" y=\"184\" "
        "width=\"36\" height=\"0\"/>\n"
        "<text class=\"count\" x=\"131\" y=\"179\" text-anchor=\"middle\">0</text>\n",
        "<rect class=\"bar\" data-band=\"50–59\" data-count=\"1\" x=\"313\" y=\"24\" width=\"36\" "
        "height=\"160\"/>\n",
        "<rect class=\"bar\" data-band=\"90–100\" data-count=\"1\" x=\"513\" y=\"24\" "
        "width=\"36\" height=\"160\"/>\n",
        "<line class=\"axis\" x1=\"56\" x2=\"556\" y1=\"184\" y2=\"184\"/>\n"
        "<line class=\"axis\" x1=\"56\" x2=\"56\" y1=\"24\" y2=\"184\"/>\n"
        "<text x=\"306\" y=\"222\" text-anchor=\"middle\">Percent right</text>\n"
        "<text transform=\"translate(16 104) rotate(-90)\" text-anchor=\"middle\">Completed "
        "runs</text>\n</svg>\n"
        "<figcaption>WORDS: scores of 3 completed runs, by percent right.</figcaption>\n",
        // The first completed runs are Zoe's and Ann's (" ANN " came later).
        "<p class=\"figures\">First completed runs of 2 students: mean 1.50 of 2 right; the "
        "spread, the reliability and the discrimination need at least 20 students.</p>\n",
        // the questions, hardest first: every choice counted, the right one said; four times
        // for question 1 (0.5, 0.6, 1, 1 s)
        "<tr><td class=\"num\" data-sort=\"2\">2</td><td class=\"question\">Question 2<span "
        "class=\"choices\"> 1. a 2 2. b 2 3. c 2 4. d 2</span></td><td>2. b 2</td><td "
        "class=\"num choice\" data-sort=\"2\"><span class=\"cbar\"><span "
        "style=\"width:66%\"></span></span> 2</td><td class=\"num choice right\" "
        "data-sort=\"1\"><span class=\"cbar\"><span style=\"width:33%\"></span></span> 1 <span "
        "aria-hidden=\"true\">✓</span><span class=\"visually\"> (right)</span></td>",
        "<td class=\"num\" data-sort=\"3\">3</td><td class=\"num\" data-sort=\"33.3\">33.3</td><td "
        "class=\"num\" data-sort=\"0.500\">0.500</td><td class=\"num\" data-sort=\"\"></td><td "
        "class=\"num\" data-sort=\"3.0\">3.0</td><td></td></tr>\n",
        "<tr><td class=\"num\" data-sort=\"1\">1</td>",
        "<td class=\"num\" data-sort=\"4\">4</td><td class=\"num\" data-sort=\"75.0\">75.0</td><td "
        "class=\"num\" data-sort=\"1.000\">1.000</td><td class=\"num\" data-sort=\"\"></td><td "
        "class=\"num\" data-sort=\"0.8\">0.8</td><td></td></tr>\n</tbody></table>\n</div>\n"
        "</section>\n",
        // each student's runs: results and rights sort as numbers
        "<h4>Ann</h4>\n",
        "<tr><td class=\"num\" data-sort=\"1\">1</td><td data-sort=\"2026-05-04 "
        "08:00\">2026-05-04 08:00</td><td>WORDS</td><td class=\"num\" "
        "data-sort=\"100.00\">100.00</td><td class=\"num\" data-sort=\"2\">2 of 2</td><td "
        "class=\"num\" data-sort=\"65\">1:05</td></tr>\n"
        "<tr><td class=\"num\" data-sort=\"2\">2</td><td data-sort=\"2026-05-05 "
        "09:30\">2026-05-05 09:30</td><td>WORDS</td><td class=\"num\" "
        "data-sort=\"0.00\">0.00</td><td class=\"num\" data-sort=\"0\">0 of 2</td><td "
        "class=\"num\" data-sort=\"600\">10:00</td></tr>\n"
        "<tr class=\"abandoned\"><td class=\"num\" data-sort=\"3\">3</td><td "
        "data-sort=\"2026-05-06 10:00\">2026-05-06 10:00</td><td>WORDS</td><td class=\"num\" "
        "data-sort=\"\">Esc at question 2 of 2</td><td class=\"num\" data-sort=\"1\">1 of "
        "1</td><td class=\"num\" data-sort=\"0\">0:00</td></tr>\n",
        "<td>XRAY</td><td class=\"num\" data-sort=\"100.00\">100.00</td><td class=\"num\" "
        "data-sort=\"1\">1 of 1</td>",
        "</tbody></table>\n</div>\n<h4>Zoe</h4>\n",
        "<tr><td class=\"num\" data-sort=\"1\">1</td><td data-sort=\"2026-05-03 "
        "07:00\">2026-05-03 07:00</td><td>WORDS</td><td class=\"num\" "
        "data-sort=\"50.00\">50.00</td><td class=\"num\" data-sort=\"1\">1 of 2</td><td "
        "class=\"num\" data-sort=\"9\">0:09</td></tr>\n</tbody></table>\n",
        "<h4>Zys</h4>",
        "<h4>Zyt</h4>",
        "<h4>Zyu</h4>",
        "<h4>Zyv</h4>",
        "<h4>Zyw</h4>",
        "<h4>Zyx</h4>",
        // Review sheets: Ann's latest completed run of WORDS (" ANN "'s) got both wrong.
        "<h3 class=\"reviews\">Review sheets</h3>\n<section class=\"review\" id=\"c1-review-1\">\n"
        "<h4>Review sheet: Ann</h4>\n<h5>WORDS</h5>\n",
        "<tr><td class=\"num\" data-sort=\"1\">1</td><td>Question 1</td><td>3. c 1</td><td>1. a "
        "1</td></tr>\n<tr><td class=\"num\" data-sort=\"2\">2</td><td>Question 2</td><td>1. a "
        "2</td><td>2. b 2</td></tr>\n</tbody></table>\n</div>\n<h5>XRAY</h5>\n<p>Every question "
        "right in the latest completed run.</p>\n</section>\n",
        "<h4>Review sheet: Zoe</h4>\n<h5>WORDS</h5>\n",
        "<tr><td class=\"num\" data-sort=\"2\">2</td><td>Question 2</td><td>1. a 2</td><td>2. b "
        "2</td></tr>\n</tbody></table>\n",
    };
    EXPECT_EQ(page.find("earlier run"), std::string::npos) << "no run is left out";
    size_t at = 0; // each piece in this order
    for (const char* piece : expected) {
        size_t found = page.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece;
        if (found != std::string::npos) at = found;
    }
}

// An answers record whose result in the score log names someone else is left out and said.
TEST_F(ToolDir, ReportLeavesOutAnswersThatFitNoResult) {
    ClassLogs ann, bob;
    ann.Test("WORDS", TestBytes(1));
    bob.Test("WORDS", TestBytes(1));
    ann.Completed("Ann", "WORDS", {{1, 1, 1000}}, {2026, 5, 3, 7, 0, 0});
    bob.Completed("Bob", "WORDS", {{1, 1, 1000}}, {2026, 5, 3, 7, 0, 0});
    ann.answerLog = bob.answerLog;
    ann.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("<li>1 result has no answers record (no date)</li>\n<li>1 answers "
                                 "record of a completed run fits no result: another student, "
                                 "test or percentage, or no such record; never joined</li>\n"
                                 "</ul>"));
    EXPECT_EQ(r.out.find("<h4>Bob</h4>"), std::string::npos);
}

// The class's runs go from its earliest start to its latest, in whatever order the log holds
// them: the earliest or the latest first, last or between.
TEST_F(ToolDir, TheClassRunsFromItsEarliestToItsLatestStartInAnyOrder) {
    const int orders[][4] = {{3, 1, 5, 2}, {1, 5, 3, 2}, {5, 1, 2, 3}, {2, 3, 5, 1}, {2, 5, 3, 1}};
    for (const auto& days : orders) {
        ClassLogs logs;
        logs.Test("WORDS", TestBytes(1));
        for (int day : days) logs.Completed("Zoe", "WORDS", {{1, 1, 900}}, {2026, 5, day, 9, 0, 0});
        logs.Save(dir.string());
        ToolRun r = Tool({"report", dir.string(), "-o", "-"});
        EXPECT_THAT(r.out, HasSubstr("Runs from 2026-05-01 to 2026-05-05.")) << days[0] << days[1];
    }
}

// Of Zoe's runs one is from before the day, one after it and one has no date: the page
// shows the one after, and says what it left out.
TEST_F(ToolDir, ReportSinceADate) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(1));
    logs.Completed("Zoe", "WORDS", {{1, 2, 900}}, {2026, 5, 1, 9, 0, 0});
    logs.Completed("Zoe", "WORDS", {{1, 1, 900}}, {2026, 6, 1, 9, 0, 0});
    logs.Completed("Zoe", "WORDS", {{1, 2, 900}}, {2026, 6, 2, 9, 0, 0}, false);
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-", "--since", "2026-05-15"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("1 run since 2026-05-15; left out: 1 earlier one, 1 without a "
                                 "date"));
    EXPECT_THAT(r.out, HasSubstr("1 student, 1 test, 1 completed run, 0 runs left early. Runs from "
                                 "2026-06-01 to 2026-06-01."));
    r = Tool({"report", dir.string(), "-o", "-"});
    EXPECT_THAT(r.out, HasSubstr("1 student, 1 test, 3 completed runs, 0 runs left early. Runs "
                                 "from 2026-05-01 to 2026-06-01."));
    // --until keeps the runs up to the end of its day; with --since, those between.
    r = Tool({"report", dir.string(), "-o", "-", "--until", "2026-05-01"});
    EXPECT_THAT(r.out,
                HasSubstr("1 run until 2026-05-01; left out: 1 later one, 1 without a date"));
    EXPECT_THAT(r.out, HasSubstr("1 completed run, 0 runs left early. Runs from 2026-05-01 to "
                                 "2026-05-01."));
    r = Tool({"report", dir.string(), "-o", "-", "--since=2026-05-01", "--until=2026-05-31"});
    EXPECT_THAT(r.out, HasSubstr("1 run from 2026-05-01 to 2026-05-31; left out: 0 earlier ones, "
                                 "1 later one, 1 without a date</li>"));
    std::filesystem::remove(Path("PLOXE.ANS"));
    r = Tool({"report", dir.string(), "-o", Path("x.html"), "--since", "2026-05-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("--since needs the dates of the answers log"));
    r = Tool({"report", dir.string(), "-o", Path("x.html"), "--until", "2026-05-15"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("--until needs the dates of the answers log"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.html"));
    // The class read on its own refuses the same.
    ktool::SinceFilter since;
    since.on = true;
    ktool::UntilFilter until;
    until.on = true;
    for (bool sinceOn : {true, false}) {
        ktool::ClassReport report;
        std::string error;
        EXPECT_FALSE(ktool::GatherClass(dir.string(), report, error,
                                        sinceOn ? since : ktool::SinceFilter{},
                                        sinceOn ? ktool::UntilFilter{} : until));
        EXPECT_THAT(error, HasSubstr(sinceOn ? "--since needs the dates of the answers log"
                                             : "--until needs the dates of the answers log"));
    }
}

// Runs left early are counted per student and test, each shown by how it ended, and none of
// them changes what the teacher sees of the student's results: best, last and the last run's
// date stay those of the completed runs.
TEST_F(ToolDir, ARunLeftEarlyNeverHidesAResult) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    logs.Completed("Ann", "WORDS", {{1, 1, 1000}, {2, 2, 1000}}, {2026, 5, 3, 7, 0, 0});
    logs.LeftEarly("Ann", "WORDS", {{1, 2, 1000}, {2, 1, 1000}}, {2026, 5, 4, 7, 0, 0},
                   {RunEnded, EndBreakKey, 0, AtRating});
    logs.LeftEarly("Ann", "WORDS", {{1, 2, 1000}, {2, 0, 0}}, {2026, 5, 5, 7, 0, 0},
                   {RunEnded, EndSignal, 1, AtQuestion});
    logs.LeftEarly("Ann", "WORDS", {{1, 2, 1000}, {2, 1, 1000}}, {2026, 5, 6, 7, 0, 0},
                   {RunNotStored, EndNone, 0, AtNone, 101});
    logs.LeftEarly("Ann", "WORDS", {{1, 2, 1000}}, {2026, 5, 7, 10, 2, 0}, {RunInProgress});
    logs.Save(dir.string());
    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    ASSERT_EQ(report.students.size(), 1u);
    const ktool::ClassReport::Student& ann = report.students.begin()->second;
    const ktool::ClassReport::Cell& cell = ann.tests.at(report.testIndex.at("WORDS"));
    EXPECT_EQ(cell.runs, 1);
    EXPECT_EQ(cell.leftEarly, 4);
    EXPECT_EQ(cell.abandoned, 0);
    EXPECT_EQ(cell.best, 100);
    EXPECT_EQ(cell.last, 100);
    EXPECT_EQ(cell.lastDate.Time().Text(), "2026-05-03 07:00");
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    size_t at = 0;
    for (const char* ending :
         {"Ctrl+C at the rating: 0.00, not stored", "SIGHUP at question 2 of 2",
          "result not stored: drive not ready", "started 10:02, never finished"}) {
        size_t next = r.out.find(std::string("data-sort=\"\">") + ending + "</td>", at);
        EXPECT_NE(next, std::string::npos) << ending << " after the one before";
        at = next == std::string::npos ? at : next;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("<th scope=\"col\" class=\"num\">Runs left early</th>"));
    EXPECT_THAT(r.out, HasSubstr("<td class=\"num\" data-sort=\"1\">1</td><td class=\"num\" "
                                 "data-sort=\"4\">4</td>"));
}

// The slots of runs that gave way to later ones are taken again, by this student or another:
// a run kept there shows nothing of the run before it (a date, an ending, rights).
TEST_F(ToolDir, ARunKeptWhereAnOlderOneGaveWayShowsOnlyItself) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    for (int i = 0; i < 120; i++)
        logs.Abandoned(i % 2 ? "Ann" : "Bob", "WORDS", {{1, 1, 500}, {2, 0, 0}},
                       {2026, 5, 1, 9, 0, 0});
    logs.Completed("Ann", "WORDS", {{1, 1, 500}, {2, 2, 500}}, {2026, 5, 2, 9, 0, 0});
    for (int i = 0; i < 240; i++)
        logs.Completed(i % 2 ? "Ann" : "Bob", "WORDS", {{1, 1, 500}, {2, 1, 500}},
                       {2026, 5, 3, 9, 0, 0}, false);
    logs.Save(dir.string());
    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    for (const char* name : {"ann", "bob"}) {
        int kept = 0;
        report.Runs(report.students.at(name), [&](const ktool::ClassReport::RunSlot& r) {
            kept++;
            EXPECT_FALSE(r.dated || r.abandoned || r.right || r.answered || r.shown) << name;
            EXPECT_STREQ(r.percent, "50.00") << name;
        });
        EXPECT_EQ(kept, 100) << name;
    }
}

// A student's latest runs with answers keep their own times, counts and endings, however
// many earlier ones gave way to them (their room taken again), beside another student's
// results without answers, which show none.
TEST_F(ToolDir, TheLatestRunsWithAnswersKeepTheirOwnTimesAndCounts) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    auto startOf = [](int i) {
        return ktool::DateTime{2026, 1 + i / 28, 1 + i % 28, 9, i % 60, 0};
    };
    for (int i = 0; i < 130; i++) {
        if (i % 3 == 0)
            logs.Abandoned("Ann", "WORDS", {{1, 1, 500}, {2, 0, 0}}, startOf(i));
        else
            logs.Completed("Ann", "WORDS", {{1, 1, 500}, {2, i % 2 ? 2 : 1, 500}}, startOf(i));
        logs.Completed("Bob", "WORDS", {{1, 1, 500}, {2, 2, 500}}, startOf(i), false);
    }
    // Runs with answers of another student after those: their details are their own.
    for (int i = 0; i < 3; i++)
        logs.Completed("Cy", "WORDS", {{1, 2, 500}, {2, 2, 500}}, {2026, 6, 1, 10, i, 0});
    logs.Save(dir.string());
    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    int i = 30; // the 100 latest of Ann's
    report.Runs(report.students.at("ann"), [&](const ktool::ClassReport::RunSlot& r) {
        bool left = i % 3 == 0;
        ktool::DateTime start = startOf(i);
        EXPECT_TRUE(r.dated) << i;
        EXPECT_EQ(r.start.Time().Key(), start.Key()) << i;
        EXPECT_EQ(r.abandoned, left) << i;
        EXPECT_EQ(r.how.status, left ? RunAbandoned : RunCompleted) << i;
        EXPECT_EQ(r.right, left || i % 2 == 0 ? 1 : 2) << i;
        EXPECT_EQ(r.answered, left ? 1 : 2) << i;
        EXPECT_EQ(r.shown, 2) << i;
        EXPECT_STREQ(r.percent, left ? "" : i % 2 ? "100.00" : "50.00") << i;
        i++;
    });
    EXPECT_EQ(i, 130);
    int bob = 0;
    report.Runs(report.students.at("bob"), [&](const ktool::ClassReport::RunSlot& r) {
        bob++;
        EXPECT_FALSE(r.dated || r.abandoned || r.right || r.answered || r.shown);
        EXPECT_EQ(r.how.status, RunCompleted);
    });
    EXPECT_EQ(bob, 100);
    int cy = 0;
    report.Runs(report.students.at("cy"), [&](const ktool::ClassReport::RunSlot& r) {
        EXPECT_EQ(r.start.minute, cy++);
        EXPECT_EQ(r.right, 1);
    });
    EXPECT_EQ(cy, 3);
    // The details of the runs that gave way are taken again: as many as the runs kept.
    EXPECT_LE(report.details.size(), size_t(ktool::RunsShownPerStudent) + 3);
}

// Only the answers a run showed count: bytes in the room after them (a record the program
// never writes so, though sound) are no answer, right or wrong, and no key pressed.
TEST_F(ToolDir, AnswersPastThoseShownAreNotCounted) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    ktool::DateTime start{2026, 3, 1, 8, 0, 0};
    // An answer after the two shown: question 1, key 3, marked as right is given.
    auto after = [&](bool right) {
        AnswerRecord r;
        size_t at = logs.answerLog.size() - sizeof r;
        std::memcpy(&r, logs.answerLog.data() + at, sizeof r);
        r.items[2] = {1, '3', uint8_t(right), {0, 1, 0, 0}};
        SealAnswerRecord(r);
        logs.answerLog.replace(at, sizeof r, reinterpret_cast<const char*>(&r), sizeof r);
    };
    logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 1, 900}}, start); // 50.00: question 2 wrong
    after(false);
    logs.Completed("Bob", "WORDS", {{1, 1, 900}, {2, 1, 900}}, start);
    after(true);
    logs.Save(dir.string());
    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    EXPECT_EQ(report.reading.withoutAnswers, 0) << "both joined at 50.00";
    uint16_t words = report.testIndex.at("WORDS");
    for (const char* name : {"ann", "bob"}) {
        const ktool::ClassReport::Student& s = report.students.at(name);
        const ktool::ClassReport::Cell& c = s.tests.at(words);
        EXPECT_EQ(c.wrong, 2u) << name;
        EXPECT_EQ(c.Key(1), 0) << name;
        EXPECT_EQ(c.Key(2), 1) << name;
        report.Runs(s, [&](const ktool::ClassReport::RunSlot& r) {
            EXPECT_EQ(r.right, 1) << name;
            EXPECT_EQ(r.answered, 2) << name;
            EXPECT_EQ(r.shown, 2) << name;
        });
    }
}

// A student is named as first written in the score log, on every test and in every output:
// the report and the summary of scores alike, though a run left early came first.
TEST_F(ToolDir, OneSpellingOfEachStudentInTheReportAndTheScores) {
    ClassLogs logs;
    logs.Test("VOCAB", TestBytes(1));
    logs.Test("WORDS", TestBytes(1));
    logs.Abandoned("ANNA", "WORDS", {{1, 0, 0}}, {2026, 5, 1, 9, 0, 0});
    logs.Completed("Anna", "VOCAB", {{1, 1, 900}}, {2026, 5, 2, 9, 0, 0});
    logs.Completed("ANNA", "WORDS", {{1, 1, 900}}, {2026, 5, 3, 9, 0, 0});
    logs.Completed(" anna", "VOCAB", {{1, 2, 900}}, {2026, 5, 4, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun report = Tool({"report", dir.string(), "-o", "-"});
    ToolRun summary = Tool({"scores", dir.string(), "--csv", "--summary"});
    ASSERT_EQ(report.status, 0) << report.err;
    ASSERT_EQ(summary.status, 0) << summary.err;
    for (const std::string* out : {&report.out, &summary.out}) {
        EXPECT_EQ(out->find("ANNA"), std::string::npos) << *out;
        EXPECT_EQ(out->find("anna"), std::string::npos) << *out;
    }
    EXPECT_THAT(report.out, HasSubstr("<tr><td>Anna</td><td>VOCAB</td>"));
    EXPECT_THAT(report.out, HasSubstr("<tr><td>Anna</td><td>WORDS</td>"));
    EXPECT_THAT(report.out, HasSubstr("<h4>Review sheet: Anna</h4>"));
    EXPECT_THAT(summary.out, HasSubstr("\nAnna,VOCAB,"));
    EXPECT_THAT(summary.out, HasSubstr("\nAnna,WORDS,"));
}

// However many runs a student has, the latest RunsShownPerStudent are kept, oldest first,
// around the count where they move from their blocks to a ring and round it.
TEST_F(ToolDir, TheLatestRunsKeptInOrderAroundTheirLimit) {
    const int shown = ktool::RunsShownPerStudent;
    for (int runs :
         {1, shown - 1, shown, shown + 1, 2 * shown - 1, 2 * shown, 2 * shown + 1, 357}) {
        ClassLogs logs;
        auto percent = [](int i) { // 0.00, 0.01, ...: each run's own
            return std::to_string(i / 100) + "." + char('0' + i / 10 % 10) + char('0' + i % 10);
        };
        for (int i = 0; i < runs; i++) logs.scores += ScoreRecordBytes("Ann", "WORDS", percent(i));
        logs.Save(dir.string());
        ktool::ClassReport report;
        std::string error;
        ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
        const ktool::ClassReport::Student& ann = report.students.at("ann");
        int next = std::max(0, runs - shown);
        EXPECT_EQ(ann.earlier, next) << runs;
        report.Runs(ann, [&](const ktool::ClassReport::RunSlot& r) {
            EXPECT_EQ(r.percent, percent(next++)) << runs;
        });
        EXPECT_EQ(next, runs);
    }
    // The blocks Ann's runs leave for her ring are taken again by Bob's: no more than one
    // student's worth.
    ClassLogs logs;
    for (int i = 0; i < shown + 50; i++) logs.scores += ScoreRecordBytes("Ann", "WORDS", "50.00");
    for (int i = 0; i < shown; i++) logs.scores += ScoreRecordBytes("Bob", "WORDS", "50.00");
    logs.Save(dir.string());
    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    EXPECT_LE(report.blocks.size(), size_t(shown / ktool::ClassReport::SlotsPerBlock));
    int bob = 0;
    report.Runs(report.students.at("bob"), [&](const ktool::ClassReport::RunSlot&) { bob++; });
    EXPECT_EQ(bob, shown);
}

// A student written two ways takes test after test, and between the new ones again each
// test taken before, so that their cells move while both spellings are known: every result
// still counts on its own test, its best and last as written.
TEST_F(ToolDir, EachResultCountsOnItsTestWhileTheStudentsTestsGrow) {
    const std::string spellings[] = {"Ann", " ANN"};
    constexpr int Tests = 12;
    ClassLogs logs;
    // Made by insert, where "T" + std::to_string(i) draws a false -Wrestrict from g++ 12.
    auto test = [](int i) { return std::to_string(i).insert(0, 1, 'T'); };
    auto result = [&](int spelling, int t, const char* percent) {
        logs.scores += ScoreRecordBytes(spellings[spelling % 2], test(t), percent);
    };
    for (int i = 0; i < Tests; i++) {
        result(i, i, "90.00");
        for (int j = 0; j <= i; j++) result(i + j, j, "95.00");
    }
    for (int j = 0; j < Tests; j++) result(j, j, "85.00");
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto num = [](const std::string& v) {
        return "<td class=\"num\" data-sort=\"" + v + "\">" + v + "</td>";
    };
    for (int j = 0; j < Tests; j++)
        EXPECT_THAT(r.out, HasSubstr("<tr><td>Ann</td><td>" + test(j) + "</td>" + num("95.00") +
                                     num("85.00") + num(std::to_string(2 + Tests - j)) + num("0")))
            << j;
}

// A report too large for one page is a folder of pages: an index with each class's summary,
// a page per class, its students on pages of 500; every page linked from another.
TEST_F(Report, AFolderOfPages) {
    ClassLogs many;
    many.Test("WORDS", TestBytes(1));
    for (int i = 0; i < 501; i++)
        many.Completed("Student " + std::to_string(1000 + i), "WORDS", {{1, 1 + i % 2, 900}},
                       {2026, 5, 4, 9, 0, 0});
    std::filesystem::create_directories(dir / "c");
    many.Save(Path("c"));
    ToolRun r = Tool({"report", Path("a"), Path("c"), "--pages", "-o", Path("district.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("wrote " + Path("district/index.html") +
                                 " and 5 more pages: 2 classes, "
                                 "502 students, 2 tests"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "district"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"class-1-students-1.html", "class-1.html",
                                               "class-2-students-1.html", "class-2-students-2.html",
                                               "class-2.html", "index.html"}));
    std::string index = Read("district/index.html");
    EXPECT_THAT(index, HasSubstr("<h2><a href=\"class-2.html\">Class folder <code>" + Path("c") +
                                 "</code></a></h2>\n<p class=\"lead\">501 students, 1 test, 501 "
                                 "completed runs, 0 runs left early. Runs from 2026-05-04 to "
                                 "2026-05-04.</p>"));
    EXPECT_THAT(index, HasSubstr("<td>WORDS</td><td class=\"num\" data-sort=\"501\">501</td>"));
    EXPECT_THAT(index, HasSubstr("and 190 others (marked in the overview).</p>"))
        << "250 students at 0 %, of whom 60 are named";
    std::string classPage = Read("district/class-2.html");
    EXPECT_THAT(classPage, HasSubstr("<li><a href=\"class-2-students-1.html\">Students 1 to 500: "
                                     "Student 1000 to Student 1499</a></li>\n<li><a "
                                     "href=\"class-2-students-2.html\">Students 501 to 501: "
                                     "Student 1500 to Student 1500</a></li>"));
    EXPECT_THAT(classPage, HasSubstr("<h3>Test WORDS</h3>"));
    EXPECT_EQ(classPage.find("<h4>"), std::string::npos) << "the students are on their pages";
    std::string second = Read("district/class-2-students-2.html");
    EXPECT_THAT(second, HasSubstr("<h4>Student 1500</h4>"));
    EXPECT_EQ(second.find("<h4>Student 1499</h4>"), std::string::npos);
    EXPECT_THAT(second, HasSubstr("<td>Student 1500</td><td>WORDS</td>"));
    for (const std::string& n : names) EXPECT_EQ(MarkupProblem(Read("district/" + n)), "") << n;
    EXPECT_THAT(index, HasSubstr("<section class=\"class-summary\" id=\"c1\">\n<h2><a "
                                 "href=\"class-1.html\">"));
    EXPECT_THAT(index, HasSubstr("<section class=\"class-summary\" id=\"c2\">\n"));
    EXPECT_THAT(classPage,
                HasSubstr("<section class=\"class\" id=\"c2\">\n<h2>Class folder <code>" +
                          Path("c") +
                          "</code></h2>\n<p class=\"lead\" id=\"c2-counts\">501 "
                          "students, 1 test, 501 completed runs"));
    EXPECT_EQ(classPage.find("No runs recorded yet."), std::string::npos);
    EXPECT_THAT(
        Read("district/class-2-students-1.html"),
        HasSubstr("<title>KELDRIX class report: " + Path("c") + ", students 1 to 500</title>"));
    EXPECT_THAT(second, HasSubstr("<title>KELDRIX class report: " + Path("c") +
                                  ", students 501 to 501</title>"));
    EXPECT_THAT(second, HasSubstr("<h4>Review sheet: Student 1500</h4>"));
    r = Tool({"report", Path("a"), "--pages", "-o", "-"});
    EXPECT_EQ(r.status, 2);
    // Named after a class folder, the pages go beside it, never among the class's files.
    for (const std::string& output : {Path("c.html"), Path("c")}) {
        r = Tool({"report", Path("c"), "--pages", "-o", output});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("wrote " + Path("c-pages/index.html")));
        EXPECT_FALSE(std::filesystem::exists(dir / "c" / "index.html")) << output;
        std::filesystem::remove_all(dir / "c-pages");
    }
}

// The summary's figures of five students' best results on a test: their median and mean (of
// the bests in order, an odd count of them), the low mark on a best of 0 and of 75 but not of
// 76, the low students listed by name.
TEST_F(ToolDir, TheSummaryOfTheStudentsBestResults) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(4));
    logs.Test("LONG", TestBytes(25));
    struct Run {
        const char* student;
        const char* test;
        int questions, right;
    } runs[] = {{"Ann", "WORDS", 4, 4}, {"Bea", "WORDS", 4, 0}, {"Cid", "WORDS", 4, 2},
                {"Dan", "WORDS", 4, 3}, {"Eve", "WORDS", 4, 4}, {"Eve", "LONG", 25, 19}};
    for (const Run& run : runs)
        logs.Completed(run.student, run.test, Answers(run.questions, run.right),
                       {2026, 5, 4, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto num = [](const std::string& n) {
        return "<td class=\"num\" data-sort=\"" + n + "\">" + n + "</td>";
    };
    const std::string expected[] = {
        "<tr><td>LONG</td>" + num("1") + num("1") + num("0") + num("76.00") + num("76.00") +
            num("0") + "</tr>\n<tr><td>WORDS</td>" + num("5") + num("5") + num("0") + num("75.00") +
            num("65.00") + num("3") + "</tr>\n</tbody>",
        "<p class=\"low-list\"><strong>WORDS</strong>, best result 75 % or below: <span "
        "class=\"mark\">low</span> Bea 0.00, <span class=\"mark\">low</span> Cid 50.00, <span "
        "class=\"mark\">low</span> Dan 75.00.</p>\n<h3>Overview</h3>",
        "<tr><td>Eve</td><td>LONG</td>" + num("76.00"),
        "<tr><td>Bea</td><td>WORDS</td><td class=\"num low\" data-sort=\"0.00\"><span "
        "class=\"mark\">low</span> 0.00</td>",
        "<tr><td>Dan</td><td>WORDS</td><td class=\"num low\" data-sort=\"75.00\"><span "
        "class=\"mark\">low</span> 75.00</td>",
        // the last six questions of LONG, which nobody got right
        num("0.0") + num("0.000"),
    };
    size_t at = 0;
    for (const std::string& piece : expected) {
        size_t found = r.out.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(MarkupProblem(r.out), "");
}

// The summary names at most 60 low students under a test; those past them are counted.
TEST_F(ToolDir, TheSummaryNamesSixtyLowStudentsAtMost) {
    struct Case {
        int students;
        const char* end;
    } cases[] = {{60, " Student 159 0.00.</p>"},
                 {61, " Student 159 0.00 and 1 other (marked in the overview).</p>"}};
    for (const Case& c : cases) {
        ClassLogs logs;
        logs.Test("WORDS", TestBytes(1));
        for (int i = 0; i < c.students; i++)
            logs.Completed("Student " + std::to_string(100 + i), "WORDS", {{1, 2, 900}},
                           {2026, 5, 4, 9, 0, 0}, false);
        std::string folder = Path(std::to_string(c.students));
        std::filesystem::create_directories(folder);
        logs.Save(folder);
        ToolRun r = Tool({"report", folder, "-o", "-"});
        EXPECT_THAT(r.out, HasSubstr(c.end)) << c.students;
    }
}

// A run's date as the report keeps it is written as every other date is.
TEST(ReportFigures, AKeptDateIsWrittenAsEveryOtherDate) {
    const ktool::DateTime dates[] = {{2026, 5, 4, 9, 7, 0},       {1999, 12, 31, 23, 59, 59},
                                     {987, 1, 2, 3, 4, 5},        {0, 0, 0, 0, 0, 0},
                                     {10000, 10, 10, 10, 10, 10}, {65535, 99, 99, 99, 99, 99}};
    for (const ktool::DateTime& d : dates) {
        char text[16];
        EXPECT_EQ(ktool::PackedTime::Of(d).Text(text), d.Text()) << d.year;
    }
}

// The time each run took, from its start to its end: across midnight, the end of a month, of
// February in a leap year and in 2000, of a year; exactly a day; none where it took longer or
// the clock went back. Its result as the log writes it, though it is no percentage.
TEST_F(ToolDir, TheTimeEachRunTookAndItsResultAsWritten) {
    struct Case {
        ktool::DateTime start, end;
        const char* took;
    } cases[] = {
        {{2026, 5, 4, 9, 0, 0}, {2026, 5, 4, 9, 3, 5}, "185\">3:05"},
        {{2026, 5, 4, 9, 59, 58}, {2026, 5, 4, 11, 0, 7}, "3609\">60:09"},
        {{2026, 5, 4, 23, 59, 0}, {2026, 5, 5, 0, 1, 0}, "120\">2:00"},
        {{2026, 1, 31, 23, 59, 0}, {2026, 2, 1, 0, 0, 1}, "61\">1:01"},
        {{2026, 2, 28, 23, 59, 0}, {2026, 3, 1, 0, 1, 0}, "120\">2:00"},
        {{2028, 2, 29, 23, 59, 0}, {2028, 3, 1, 0, 0, 30}, "90\">1:30"},
        {{2000, 2, 29, 23, 59, 50}, {2000, 3, 1, 0, 0, 10}, "20\">0:20"},
        {{2026, 12, 31, 23, 58, 0}, {2027, 1, 1, 0, 0, 0}, "120\">2:00"},
        {{2026, 6, 4, 8, 0, 0}, {2026, 6, 5, 8, 0, 0}, "86400\">1440:00"},
        {{2026, 7, 4, 8, 0, 0}, {2026, 7, 5, 8, 0, 1}, "\">"},
        {{2026, 7, 6, 8, 0, 0}, {2027, 7, 6, 8, 1, 0}, "\">"}, // a year later, the same day
        {{2026, 7, 7, 8, 0, 0}, {2026, 8, 7, 8, 1, 0}, "\">"}, // a month later
        {{2026, 7, 8, 8, 0, 0}, {2026, 7, 9, 8, 1, 0}, "\">"}, // a day later
        {{2026, 8, 4, 8, 0, 1}, {2026, 8, 4, 8, 0, 0}, "\">"},
    };
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(1));
    for (const Case& c : cases) logs.Completed("Ann", "WORDS", {{1, 1, 900}}, c.start, c.end);
    logs.scores += ScoreRecordBytes("Ann", "WORDS", "12.34\x82"); // é in code page 437
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    size_t at = r.out.find("<h4>Ann</h4>");
    ASSERT_NE(at, std::string::npos) << r.err;
    for (const Case& c : cases) {
        at = r.out.find("<td data-sort=\"" + c.start.Text() + "\">", at);
        ASSERT_NE(at, std::string::npos) << c.start.Text();
        std::string row = r.out.substr(at, r.out.find("</tr>", at) - at);
        EXPECT_TRUE(row.ends_with("<td class=\"num\" data-sort=\"" + std::string(c.took) + "</td>"))
            << row;
    }
    EXPECT_THAT(r.out, HasSubstr("<td>WORDS</td><td class=\"num\" data-sort=\"\">12.34é</td>"));
    EXPECT_EQ(MarkupProblem(r.out), "");
}

// A result sorts by its percentage where that reads as a number, whatever its form; by
// nothing where it does not, however close to a number it comes.
TEST_F(ToolDir, AResultSortsByItsPercentageWhereThatIsANumber) {
    struct Case {
        const char* percent;
        bool number;
    } cases[] = {
        {"75.00", true},   {"100.00", true},  {"5.00", true},   {"0.50", true},    {"7500.0", true},
        {"75.0", true},    {"75.", true},     {".50", true},    {"-5.00", true},   {"1e2", true},
        {"75.001", true},  {"75.00x", false}, {"75.0x", false}, {"75.x0", false},  {"7x.00", false},
        {"75/00", false},  {"75:00", false},  {"75./0", false}, {"75.0:", false},  {"75,00", false},
        {"x75.00", false}, {".", false},      {"75.00", true},  {"<7&5\"", false}, {"'", false},
    };
    ClassLogs logs;
    for (const Case& c : cases) logs.scores += ScoreRecordBytes("Ann", "WORDS", c.percent);
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    for (const Case& c : cases) {
        std::string p = ktool::Html(c.percent);
        EXPECT_THAT(r.out, HasSubstr("<td>WORDS</td><td class=\"num\" data-sort=\"" +
                                     (c.number ? p : "") + "\">" + p + "</td>"))
            << p;
    }
}

// Each run's result shows its own percentage, however many others came before it on the
// page: a result of no percentage after thousands of others.
TEST_F(ToolDir, EachRunShowsItsOwnResultAfterManyOthers) {
    ClassLogs logs;
    for (int i = 0; i < 3000; i++) {
        std::string percent =
            std::to_string(i / 100) + "." + char('0' + i / 10 % 10) + char('0' + i % 10);
        logs.scores +=
            ScoreRecordBytes(std::to_string(10000 + i).insert(0, 1, 'S'), "WORDS", percent);
    }
    logs.scores += ScoreRecordBytes("Zz", "WORDS", "");
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    size_t at = r.out.find("<h4>Zz</h4>");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_THAT(r.out.substr(at),
                HasSubstr("<td>WORDS</td><td class=\"num\" data-sort=\"\"></td>"));
    EXPECT_THAT(r.out, HasSubstr("<h4>S12999</h4>"));
}

// A test's median and mean best results, written to the hundredth as "%.2f" rounds them: a
// median halfway between two results, means that are no whole hundredths.
TEST_F(ToolDir, TheMedianAndMeanOfTheBestResultsToTheHundredth) {
    const std::vector<std::vector<const char*>> cases = {
        {"75.00"},
        {"75.01", "75.02"},
        {"0.01", "0.02"},
        {"12.34", "12.35"},
        {"100.00", "99.99", "99.99"},
        {"33.33", "33.33", "33.34"},
        {"1.00", "2.00", "2.00", "1.01"},
        {"0.00", "0.00"},
    };
    ClassLogs logs;
    int student = 0;
    auto test = [](size_t t) { return std::string(1, char('A' + t)); };
    for (size_t t = 0; t < cases.size(); t++)
        for (const char* percent : cases[t])
            logs.scores += ScoreRecordBytes(std::to_string(++student), test(t), percent);
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    auto written = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };
    for (size_t t = 0; t < cases.size(); t++) {
        std::vector<double> b;
        for (const char* percent : cases[t]) b.push_back(std::strtod(percent, nullptr));
        std::sort(b.begin(), b.end());
        double sum = 0;
        for (double v : b) sum += v;
        std::string median = written((b[(b.size() - 1) / 2] + b[b.size() / 2]) / 2),
                    mean = written(sum / double(b.size()));
        size_t at = r.out.find("<tr><td>" + test(t) + "</td>");
        ASSERT_NE(at, std::string::npos) << t;
        std::string row = r.out.substr(at, r.out.find("</tr>", at) - at);
        EXPECT_THAT(row, HasSubstr("\">" + median + "</td><td class=\"num\" data-sort=\"" + mean +
                                   "\">" + mean + "</td>"))
            << row;
    }
}

// A student's review sheet is of their latest completed run with answers, every question they
// got wrong in it with their answer and the right one, up to the fiftieth; a later result
// without answers leaves nothing to review. The sheets have one heading.
TEST_F(ToolDir, TheReviewSheetOfTheLatestCompletedRun) {
    ClassLogs logs;
    logs.Test("LONG", TestBytes(50));
    logs.Test("SHORT", TestBytes(1));
    std::vector<Answer> latest = Answers(50, 50);
    latest[0].key = 2;  // question 1: right 1
    latest[2].key = 4;  // question 3: right 3
    latest[49].key = 1; // question 50: right 2
    logs.Completed("Ann", "LONG", Answers(50, 1), {2026, 5, 4, 9, 0, 0});
    logs.Completed("Ann", "LONG", Answers(50, 50), {2026, 5, 5, 9, 0, 0}, false);
    logs.Completed("Ann", "LONG", latest, {2026, 5, 6, 9, 0, 0});
    logs.Completed("Bob", "SHORT", Answers(1, 0), {2026, 5, 4, 9, 0, 0});
    logs.Completed("Bob", "LONG", Answers(50, 50), {2026, 5, 5, 9, 0, 0});
    logs.Completed("Bob", "LONG", Answers(50, 50), {2026, 5, 6, 9, 0, 0}, false);
    // Cy: question 1 wrong with another key than Ann's, question 3 with the same.
    std::vector<Answer> cy = Answers(50, 50);
    cy[0].key = 3;
    cy[2].key = 4;
    logs.Completed("Cy", "LONG", cy, {2026, 5, 7, 9, 0, 0});
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    auto row = [](int q, const std::string& theirs, const std::string& right) {
        std::string n = std::to_string(q);
        return "<tr><td class=\"num\" data-sort=\"" + n + "\">" + n + "</td><td>Question " + n +
               "</td><td>" + theirs + " " + n + "</td><td>" + right + " " + n + "</td></tr>\n";
    };
    EXPECT_THAT(r.out, HasSubstr("<section class=\"review\" id=\"c1-review-1\">\n<h4>Review sheet: "
                                 "Ann</h4>\n<h5>LONG</h5>\n<div class=\"scroll\""));
    EXPECT_THAT(r.out, HasSubstr("<table class=\"sortable\" id=\"c1-review-1-1\">"));
    EXPECT_THAT(r.out, HasSubstr("</tr></thead>\n<tbody>\n" + row(1, "2. b", "1. a") +
                                 row(3, "4. d", "3. c") + row(50, "1. a", "2. b") +
                                 "</tbody></table>\n</div>\n</section>\n"));
    EXPECT_THAT(r.out, HasSubstr("<section class=\"review\" id=\"c1-review-2\">\n<h4>Review sheet: "
                                 "Bob</h4>\n<h5>LONG</h5>\n<p>The latest completed run has no "
                                 "answers record: nothing to review.</p>\n<h5>SHORT</h5>\n"));
    EXPECT_THAT(r.out, HasSubstr("<table class=\"sortable\" id=\"c1-review-2-2\">"));
    EXPECT_THAT(r.out, HasSubstr("<table class=\"sortable\" id=\"c1-review-3-1\">"));
    EXPECT_THAT(r.out,
                HasSubstr("</tr></thead>\n<tbody>\n" + row(1, "3. c", "1. a") +
                          row(3, "4. d", "3. c") + "</tbody></table>\n</div>\n</section>\n"));
    size_t headings = 0;
    for (size_t at = r.out.find("Review sheets</h3>"); at != std::string::npos;
         at = r.out.find("Review sheets</h3>", at + 1))
        headings++;
    EXPECT_EQ(headings, 1u);
    EXPECT_EQ(r.out.find("another version"), std::string::npos);
    EXPECT_EQ(MarkupProblem(r.out), "");
}

// The summary lists the folder's tests that no run names, by name and each once, and the
// folder is closed after.
TEST_F(ToolDir, TheSummaryListsTheTestsNobodyHasTaken) {
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(1));
    logs.Completed("Ann", "WORDS", {{1, 1, 900}}, {2026, 5, 4, 9, 0, 0});
    logs.Save(dir.string());
    for (const char* name : {"ZETA.TST", "MIDDLE.TST", "zeta.tst", "ALPHA.TST", "KILO.TST",
                             "BRAVO.TST", "YANKEE.TST", "TOOLONGNAME.TST", "NOTES.TXT"})
        Write(name, TestBytes(1));
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    auto before = descriptors();
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    EXPECT_EQ(descriptors(), before);
    std::string rows;
    for (const char* test : {"ALPHA", "BRAVO", "KILO", "MIDDLE", "YANKEE", "ZETA"}) {
        rows +=
            "<tr class=\"untaken\"><td>" + std::string(test) + " (nobody has taken it yet)</td>";
        for (int i = 0; i < 3; i++) rows += "<td class=\"num\" data-sort=\"0\">0</td>";
        for (int i = 0; i < 3; i++) rows += "<td class=\"num\" data-sort=\"\"></td>";
        rows += "</tr>\n";
    }
    EXPECT_THAT(r.out, HasSubstr("</tr>\n" + rows + "</tbody></table>"));
    EXPECT_EQ(r.out.find("TOOLONGNAME"), std::string::npos);
    EXPECT_EQ(MarkupProblem(r.out), "");
}

// A class without runs has a page that says so and links to no pages of students; a class of
// exactly 500 students has one page of them.
TEST_F(ToolDir, TheClassPagesOfNoStudentsAndOfOneFullPage) {
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "full");
    ClassLogs().Save(Path("empty"));
    ClassLogs full;
    full.Test("WORDS", TestBytes(1));
    for (int i = 0; i < 500; i++)
        full.Completed("Student " + std::to_string(1000 + i), "WORDS", {{1, 1, 900}},
                       {2026, 5, 4, 9, 0, 0}, false);
    full.Save(Path("full"));
    ToolRun r = Tool({"report", Path("empty"), Path("full"), "--pages", "-o", Path("school.html")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("wrote " + Path("school/index.html") + " and 3 more pages"));
    std::string empty = Read("school/class-1.html");
    EXPECT_THAT(empty, HasSubstr("<p>No runs recorded yet.</p>\n"));
    EXPECT_EQ(empty.find("<h3>Students</h3>"), std::string::npos);
    EXPECT_THAT(
        Read("school/class-2.html"),
        HasSubstr("<ul class=\"pages\">\n<li><a href=\"class-2-students-1.html\">Students 1 "
                  "to 500: Student 1000 to Student 1499</a></li>\n</ul>\n"));
    for (const char* page :
         {"index.html", "class-1.html", "class-2.html", "class-2-students-1.html"})
        EXPECT_EQ(MarkupProblem(Read(std::string("school/") + page)), "") << page;
}

// The folder of pages is named as the output without .html or .htm; a name without them has
// "-pages" after it, unless it is a folder already.
TEST_F(Report, TheFolderOfPagesIsNamedAfterTheOutput) {
    std::filesystem::create_directories(dir / "made");
    struct Case {
        std::string output, folder;
    } cases[] = {
        {Path("week.HTM"), Path("week")},
        {Path("plain"), Path("plain-pages")},
        {Path("made"), Path("made")},
        {".html", ".html-pages"}, // in the current folder
    };
    std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (const Case& c : cases) {
        ToolRun r = Tool({"report", Path("a"), "--pages", "-o", c.output});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("wrote " + c.folder + "/index.html and 2 more pages: "))
            << c.output;
    }
    std::filesystem::current_path(was);
}

// More than 50,000 results in all make a folder of pages without asking; 50,000 one page.
TEST_F(ToolDir, MoreThan50000ResultsMakeAFolderOfPages) {
    struct Case {
        long long results;
        std::string wrote;
    } cases[] = {{50000, "wrote " + Path("page.html") + ": 1 class"},
                 {50001, "wrote " + Path("page/index.html") +
                             " and 2 more pages (too much for one page): 1 class"}};
    std::filesystem::create_directories(dir / "big");
    for (const Case& c : cases) {
        Write("big/PLOXE.SCR", ""); // records of zeros, the file left sparse
        std::filesystem::resize_file(dir / "big/PLOXE.SCR", uintmax_t(c.results) * 62);
        ToolRun r = Tool({"report", Path("big"), "-o", Path("page.html")});
        EXPECT_THAT(r.err, HasSubstr(c.wrote)) << c.results;
    }
}

// The page says when it was made: now, in local time, or the moment SOURCE_DATE_EPOCH gives
// (seconds, UTC) for pages that must come out the same every time.
TEST_F(Report, ThePageSaysWhenItWasMade) {
    const char* set = std::getenv("SOURCE_DATE_EPOCH");
    std::optional<std::string> was = set ? std::optional<std::string>(set) : std::nullopt;
    setenv("SOURCE_DATE_EPOCH", "1798142520", 1);
    ToolRun fixed = Tool({"report", Path("a"), "-o", "-"});
    unsetenv("SOURCE_DATE_EPOCH");
    auto local = [] {
        time_t now = time(nullptr);
        struct tm t {};
        localtime_r(&now, &t);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &t);
        return std::string(buf);
    };
    std::string before = local();
    ToolRun now = Tool({"report", Path("a"), "-o", "-"});
    std::string after = local();
    if (was) setenv("SOURCE_DATE_EPOCH", was->c_str(), 1);
    EXPECT_THAT(fixed.out, HasSubstr("Made by keldrix-tool on 2026-12-24 20:02 from"));
    const std::string made = "Made by keldrix-tool on ";
    size_t at = now.out.find(made);
    ASSERT_NE(at, std::string::npos);
    std::string when = now.out.substr(at + made.size(), 16);
    EXPECT_TRUE(when == before || when == after) << when << " " << before;
}

// The page goes out as put, each text escaped where it is put and only the text given; after a
// write fails nothing more is sent, and the page says it failed.
TEST(ReportHtml, APageSendsWhatIsPutAndNothingAfterAFailedWrite) {
    std::string sent;
    ktool::html::Page page([&](const char* p, size_t n) {
        sent.append(p, n);
        return true;
    });
    std::string_view cut = std::string_view("a<b&c").substr(0, 3);
    page << "<p>" << ktool::html::Text{cut} << 42 << "</p>";
    EXPECT_TRUE(page.Finish());
    EXPECT_EQ(sent, "<p>a&lt;b42</p>");

    int calls = 0;
    constexpr size_t Half = ktool::html::Page::BufferSize / 2 + 1;
    ktool::html::Page failing([&](const char*, size_t) { return ++calls > 1; });
    failing << std::string(Half, 'a') << std::string(Half, 'b'); // the first fills the buffer
    failing << std::string(2 * Half, 'c');                       // larger than it
    EXPECT_FALSE(failing.Finish());
    EXPECT_EQ(calls, 1);
}

// The cells of a table, written at once in the page's room, read as they do piece by piece:
// texts with markup escaped, empty ones, numbers at their ends, and texts too long for the
// room, which go piece by piece; the page's buffer full before each.
TEST(ReportHtml, CellsWrittenAtOnceReadAsThePiecesTheyAreMadeOf) {
    namespace html = ktool::html;
    const std::string longText = std::string(html::RoomyText, 'x') + "<\"&'>";
    const std::string texts[] = {"", "75.00", "Ann & \"Bea\" <b>'s", "é ✓", longText};
    const long long numbers[] = {0, -1, 42, 9223372036854775807LL, -9223372036854775807LL - 1};
    std::string sent;
    html::Page page([&](const char* p, size_t n) {
        sent.append(p, n);
        return true;
    });
    std::string want;
    auto fill = [&] { // all but a few bytes of the buffer taken, so that the cell must flush it
        std::string filler(html::Page::BufferSize - 7, '.');
        page << filler;
        want += filler;
    };
    auto escaped = [](const std::string& t) { return ktool::Html(t); };
    for (const std::string& t : texts)
        for (const std::string& key : {std::string(), std::string("1<2"), t}) {
            fill();
            html::Td(page, html::Text{t});
            want += "<td>" + escaped(t) + "</td>";
            html::NumCell(page, t, key);
            want += "<td class=\"num\" data-sort=\"" + key + "\">" + t + "</td>";
            html::NumCell(page, html::Text{t}, key);
            want += "<td class=\"num\" data-sort=\"" + escaped(key) + "\">" + escaped(t) + "</td>";
            html::DateTd(page, t);
            want += "<td data-sort=\"" + t + "\">" + (t.empty() ? "&#8212;" : t) + "</td>";
        }
    ktool::QuestionLine line;
    line.choices = {"", "a<b", longText, "é & ✓"};
    const ktool::QuestionLine* lines[] = {&line, nullptr};
    for (const ktool::QuestionLine* l : lines)
        for (int k = 0; k <= 4; k++) {
            fill();
            ktool::reportpage::ChoiceTd(page, l, k);
            const std::string choice = k && l ? l->choices[size_t(k - 1)] : "";
            want += "<td>" + (k ? std::to_string(k) : "") + (choice.empty() ? "" : ". ") +
                    escaped(choice) + "</td>";
        }
    for (long long n : numbers) {
        fill();
        html::NumCell(page, n);
        want += "<td class=\"num\" data-sort=\"" + std::to_string(n) + "\">" + std::to_string(n) +
                "</td>";
    }
    ASSERT_TRUE(page.Finish());
    EXPECT_EQ(sent, want);
}

// Every pair of student and test is counted as its own, however many the class has, and a
// record of no name and no test (a log's zeroed tail) is none of them.
TEST_F(ToolDir, EveryStudentOfALargeClassIsCountedApart) {
    // More students than the slots of the fields met before take: the later ones are looked
    // up by their texts, the record of zeros (an empty name and test) among them, and a
    // result of the first student and of the last one again.
    const std::string zeros(sizeof(ScoreRecord), '\0');
    std::string log;
    for (int i = 0; i < 40000; i++)
        log += ScoreRecordBytes("Student " + std::to_string(i), "WORDS", "100.00");
    log += zeros + ScoreRecordBytes("Student 0", "WORDS", " 50.00") +
           ScoreRecordBytes("Student 39999", "WORDS", " 50.00");
    Write("PLOXE.SCR", log);
    ktool::ClassReport report;
    std::string error;
    ktool::GatherClass(dir.string(), report, error);
    EXPECT_EQ(report.students.size(), 40001u);
    EXPECT_EQ(report.students.count(""), 1u);
    EXPECT_EQ(report.testIndex.count(""), 1u);
    uint16_t words = report.testIndex.at("WORDS");
    for (const char* twice : {"student 0", "student 39999"}) {
        const ktool::ClassReport::Cell& c = report.students.at(twice).tests.at(words);
        EXPECT_EQ(c.runs, 2) << twice;
        EXPECT_EQ(c.last, 50) << twice;
    }
}

// The report finds a result's student and test by the bytes of its fields where it has met
// them before, and by their texts where not: over odd records (names and tests alike but
// for case, spaces, code 0 or the bytes after their length, code page bytes, control bytes,
// length bytes past their field, fields that differ in their last byte or their length byte
// alone or in one byte of a word of theirs, percentages that are none or all zeros, kinds not
// the program's, a record of zeros, a partial last record) its figures are those of the
// records decoded one by one and grouped by their texts.
TEST_F(ToolDir, TheReportGroupsOddRecordsAsTheirTextsSay) {
    // A field: its length byte (the text's length unless given) and its room, the text
    // padded with pad, or with the bytes of junk after the text where junk is given.
    auto field = [](const std::string& text, size_t room, int length = -1, char pad = ' ',
                    const std::string& junk = "") {
        std::string f(1, char(length < 0 ? int(text.size()) : length));
        std::string body = text + junk;
        body.resize(room, pad);
        return f + body.substr(0, room);
    };
    const std::string names[] = {field("Zoe Martin", 40),
                                 field("zoe martin", 40, -1, '\0'),
                                 field("  Zoe Martin", 40),
                                 field(std::string("\0Zoe Martin", 11), 40),
                                 field(std::string("Zoe\0Martin", 11), 40),
                                 field("ZOE MARTIN", 40, -1, '\0'),
                                 field("Zoe Martin", 40, -1, ' ', "xyz"),
                                 field("Zoe", 40, 5, ' ', " Martin"),
                                 field("Zoe", 40, 3, ' ', " Martin"),
                                 field("\x82mile", 40),
                                 field("\x90mile", 40),
                                 field(std::string(40, 'A'), 40),
                                 field(std::string(39, 'A') + "B", 40),
                                 field(std::string(40, 'a'), 40, 45),
                                 field("\x1b[31mred", 40),
                                 field("tab\tx", 40),
                                 field("", 40),
                                 field("   ", 40),
                                 field("Anna B\x82rard", 40),
                                 field("\xff\xfe", 40, -1, '\0'),
                                 field("Pupil 01", 40),
                                 field("Pupil 02", 40),
                                 field(std::string(16, 'P') + "1", 40),
                                 field(std::string(16, 'P') + "2", 40),
                                 field(std::string(25, 'P') + "1", 40),
                                 field(std::string(25, 'P') + "2", 40)};
    const std::string tests[] = {field("FRENCH", 8),
                                 field("french", 8),
                                 field(std::string("FRENCH\0", 7), 8),
                                 field(std::string("FR\0NCH", 6), 8),
                                 field(" FRENCH", 8),
                                 field("FRENCH", 8, -1, ' ', "XY"),
                                 field("TESTTES1", 8),
                                 field("TESTTES2", 8),
                                 field("TESTTES", 8, 8, ' ', "1"),
                                 field("\x82T", 8),
                                 field("WORDS", 8, 12),
                                 field("", 8)};
    const std::string kinds[] = {field("TST*", 4), field("TST*", 4),    field("TST", 4),
                                 field("XYZ*", 4), field("TST*", 4, 5), field("TST", 4, -1, '\0')};
    const std::string percents[] = {field(" 75.00", 6),
                                    field("100.00", 6),
                                    field("75.00 ", 6),
                                    field(std::string("\0 5.00", 6), 6),
                                    field("100.01", 6),
                                    field("7,50", 6),
                                    field("", 6),
                                    field("\x82"
                                          "5.00",
                                          6),
                                    field(" 99.99", 6),
                                    field(" 10.10", 6, 9),
                                    field("", 6, -1, '\0')};
    // Fields that differ in their last byte or their length byte alone, many of them, so
    // that some meet in the slots whatever their hashes.
    std::vector<std::string> alike;
    for (int i = 0; i < 40; i++) {
        alike.push_back(field(std::string(39, 'M') + char('0' + i), 40));
        alike.push_back(field("Zoe Martin and her friends, all of them", 40, i + 1));
        alike.push_back(field(std::string(7, 'T') + char('0' + i), 8));
        alike.push_back(field("TTTTTTTT", 8, i % 9));
    }
    std::string log = std::string(sizeof(ScoreRecord), '\0');
    unsigned seed = 7;
    auto pick = [&seed](size_t n) { return size_t((seed = seed * 1103515245u + 12345u) >> 8) % n; };
    for (int i = 0; i < 3000; i++)
        log += names[pick(std::size(names))] + tests[pick(std::size(tests))] +
               kinds[pick(std::size(kinds))] + percents[pick(std::size(percents))];
    for (int i = 0; i < 2000; i++)
        log += alike[pick(alike.size() / 4) * 4 + pick(2)] +
               alike[pick(alike.size() / 4) * 4 + 2 + pick(2)] + kinds[0] +
               percents[pick(std::size(percents))];
    Write("PLOXE.SCR", log + "\x28"
                             "abc");

    // The general reading: each record decoded, its student by NameKey, its test as written.
    struct Figures {
        int runs = 0;
        double best = -1, last = -1;
    };
    struct Expected {
        std::string name;
        bool named = false;
        std::map<std::string, Figures> tests;
        std::vector<std::string> runs; // "TEST percent", the latest RunsShownPerStudent
    };
    std::map<std::string, Expected> expected;
    std::set<std::string> testNames;
    std::vector<std::string> problems;
    for (size_t at = 0; at + sizeof(ScoreRecord) <= log.size(); at += sizeof(ScoreRecord)) {
        ktool::ScoreRow row =
            ktool::DecodeScoreRecord(reinterpret_cast<const uint8_t*>(log.data()) + at,
                                     int(at / sizeof(ScoreRecord)) + 1, problems);
        Expected& e = expected[ktool::NameKey(row.student)];
        if (e.name.empty() || (row.percent && !e.named)) {
            e.name = std::string(ktool::Trim(row.student));
            e.named = row.percent.has_value();
        }
        testNames.insert(row.test);
        Figures& f = e.tests[row.test];
        std::string percent(ktool::Trim(row.percentText));
        e.runs.push_back(row.test + " " + percent.substr(0, 7));
        if (e.runs.size() > ktool::RunsShownPerStudent) e.runs.erase(e.runs.begin());
        if (!row.percent) continue;
        f.runs++;
        f.best = std::max(f.best, *row.percent);
        f.last = *row.percent;
    }

    ktool::ClassReport report;
    std::string error;
    ASSERT_TRUE(ktool::GatherClass(dir.string(), report, error)) << error;
    std::set<std::string> gotTests;
    for (const auto& t : report.tests) gotTests.insert(t.name);
    EXPECT_EQ(gotTests, testNames);
    ASSERT_EQ(report.students.size(), expected.size());
    for (const auto& [key, e] : expected) {
        ASSERT_EQ(report.students.count(key), 1u) << key;
        const ktool::ClassReport::Student& s = report.students.at(key);
        EXPECT_EQ(s.name, e.name) << key;
        for (const auto& [test, f] : e.tests) {
            const ktool::ClassReport::Cell& c = s.tests.at(report.testIndex.at(test));
            EXPECT_EQ(c.runs, f.runs) << key << " " << test;
            EXPECT_EQ(c.best, f.best) << key << " " << test;
            EXPECT_EQ(c.last, f.last) << key << " " << test;
        }
        std::vector<std::string> runs;
        report.Runs(s, [&](const ktool::ClassReport::RunSlot& r) {
            runs.push_back(report.tests[r.test].name + " " + r.percent);
        });
        EXPECT_EQ(runs, e.runs) << key;
    }
}

// A question's line names only the choices it has, and none where it has no text; a review of a run
// of a version whose figures are not kept (one of too many) shows its questions by number and their
// answers, and no right answer it cannot know.
TEST_F(ToolDir, TheChoicesAQuestionHasAndTheAnswersOfAVersionNotCounted) {
    TestEntry e;
    std::memset(&e, 0, sizeof e);
    auto put = [](auto& field, const std::string& text) {
        field.Set(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
    };
    put(e.Question, "Yes or no?");
    put(e.Choices[0], "yes");
    put(e.Choices[1], "no");
    put(e.Answer, "1");
    TestEntry untitled = e; // choices, but no question's text to show them with
    put(untitled.Question, "");
    put(untitled.Answer, "2");
    ClassLogs logs;
    logs.Test("YN", ktool::TestFileBytes({e, untitled}));
    logs.Completed("Ann", "YN", {{1, 1, 900}, {2, 2, 900}}, {2026, 5, 4, 9, 0, 0});
    for (int k = 3; k <= 8; k++) { // the sixth other version is not counted
        logs.Test("WORDS", TestBytes(k));
        logs.Completed("Bob", "WORDS", Answers(k, 0), {2026, 5, 4, 9, k, 0});
    }
    logs.Test("WORDS", TestBytes(2));
    logs.Save(dir.string());
    ToolRun r = Tool({"report", dir.string(), "-o", "-"});
    EXPECT_THAT(r.out,
                HasSubstr("<td class=\"question\">Yes or no?<span class=\"choices\"> 1. yes 2. "
                          "no</span></td><td>1. yes</td>"));
    EXPECT_THAT(r.out, HasSubstr("<td class=\"question\">Question 2</td><td>2. no</td>"));
    EXPECT_THAT(r.out, HasSubstr("<h4>Review sheet: Bob</h4>\n<h5>WORDS</h5>\n"));
    EXPECT_THAT(r.out,
                HasSubstr("<tbody>\n<tr><td class=\"num\" data-sort=\"1\">1</td><td>Question "
                          "1</td><td>2</td><td></td></tr>\n"));
    EXPECT_EQ(MarkupProblem(r.out), "");
}
