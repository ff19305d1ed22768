// keldrix-tool's output when it is long: it goes out in pieces as it is made, and the pieces
// put together are the whole of it, byte for byte.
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
