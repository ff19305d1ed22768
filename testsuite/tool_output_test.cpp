// keldrix-tool's output when it is long: it goes out in pieces as it is made, and the pieces
// put together are the whole of it, byte for byte.
#include <filesystem>
#include <string>

#include "answers_fixture.h"
#include "tool_helpers.h"

namespace {
class LongOutput : public ToolDir {};
} // namespace

TEST_F(LongOutput, ManyPiecesMakeTheWhole) {
    const int results = 5000; // about 150 KiB of CSV: several pieces
    std::string log, csv = "record,student,test,percent\n";
    for (int i = 1; i <= results; i++) {
        const char* student = i % 2 ? "Zoé Martin" : "Anna Bérard";
        log += ScoreRecordBytes(student, "WORDS", " 70.00");
        csv += std::to_string(i) + "," + student + ",WORDS,70.00\n";
    }
    Write("PLOXE.SCR", log);
    ToolRun r = Tool({"scores", Path("PLOXE.SCR"), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(r.out.size(), size_t(1) << 17);
    EXPECT_TRUE(r.out == csv) << "not every record once, in order (" << r.out.size() << " bytes)";
}

// The report's page written to standard output, in the pieces the page is made in, is the
// page written to a file, byte for byte, where a piece of it ends at a line's end as where it
// ends within a line; a tab in the folder's name stays a tab in both.
TEST_F(LongOutput, AReportPageOnStandardOutputIsTheFilesPage) {
    const std::string folder = Path("class\tA");
    ClassLogs logs;
    logs.Test("WORDS", TestBytes(2));
    for (int k = 0; k < 580; k++) // a page whose pieces meet a line's end at a break
        logs.Completed("Student " + std::to_string(k % 60), "WORDS",
                       {{1, 1 + k % 2, 900}, {2, 2, 1500}},
                       {2026, 1 + k % 12, 1 + k % 28, 8, k % 60, 0});
    std::filesystem::create_directory(folder);
    logs.Save(folder);
    setenv("SOURCE_DATE_EPOCH", "1798761600", 1); // the same date and time in both
    ToolRun file = Tool({"report", folder, "-o", Path("page.html")});
    ToolRun out = Tool({"report", folder, "-o", "-"});
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(out.status, 0) << out.err;
    std::string page = Read("page.html");
    EXPECT_GT(page.size(), size_t(1) << 17) << "several pieces";
    EXPECT_NE(page.find("class\tA"), std::string::npos);
    EXPECT_TRUE(out.out == page) << out.out.size() << " bytes for a page of " << page.size();
}
