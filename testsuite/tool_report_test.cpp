// keldrix-tool report: the page's texts escaped once, the page put in place whole or not at all,
// nothing fetched from elsewhere, several classes on one page, long histories cut to the latest
// runs, logs without answers, the summary, choices and review sheets of a small class, dates
// from and until, one spelling per student, a folder of pages.
#include <gmock/gmock.h>

#include "answers_fixture.h"
#include "report.h"
#include "report/markup.h"
#include "tool_helpers.h"

using ::testing::HasSubstr;

TEST(ReportHtml, EscapesEveryTextOnce) {
    struct Case {
        const char* text;
        const char* html;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"Tom & \"Jerry\" 'O'", "Tom &amp; &quot;Jerry&quot; &#39;O&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Bérard", "Bérard"},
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
    for (const std::string& n : names) EXPECT_TRUE(Read("district/" + n).ends_with("</html>\n"));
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
