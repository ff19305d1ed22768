// keldrix-tool report: the page's texts escaped once, nothing fetched from elsewhere, several
// classes on one page, long histories cut to the latest runs, logs without answers.
#include <gmock/gmock.h>

#include "answers_fixture.h"
#include "report.h"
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
    EXPECT_THAT(page, HasSubstr("1 student, 1 test, 1 completed run, 1 abandoned run."));
    EXPECT_THAT(page, HasSubstr("1 student, 1 test, 130 completed runs, 0 abandoned runs."));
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
