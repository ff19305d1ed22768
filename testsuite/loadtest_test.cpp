// Loading test files: sizes, damaged tails, missing and read-only files.
#include <sys/stat.h>

#include <cerrno>

#include "errors/errors.h"
#include "harness.h"
#include "platform/dosfile.h"
#include "platform/hostseam.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {
class Loading : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        StartUpQuietly();
    }
    // Writes n numbered questions, plus extra bytes of a broken tail.
    void MakeTest(const std::string& name, int n, const std::string& tail = "") {
        std::string bytes;
        for (int i = 1; i <= n; i++) {
            std::string choices[4] = {'a' + std::to_string(i), "b", "c", "d"};
            bytes += EntryBytes("Question " + std::to_string(i), choices, "1");
        }
        WriteFile(name, bytes + tail);
    }
    // Loads name, answering every message with Esc; returns the codes shown, in order.
    std::vector<int> Load(const char* name) {
        static std::vector<int> shown;
        shown.clear();
        pc.onKey = [](size_t) { shown.push_back(Errors.LastError); };
        Script(std::vector<uint16_t>(8, 27));
        FileAssign(Tests.TestFile, name);
        Exec([] { LoadTest(); });
        pc.onKey = nullptr;
        return shown;
    }
};
std::string QuestionText(int k) {
    return std::string(reinterpret_cast<const char*>(Tests.Entries[k].Question.ch),
                       size_t(Tests.Entries[k].Question.Length()));
}
} // namespace

TEST_F(Loading, SizesAndOutcomes) {
    struct {
        const char* what;
        int records;
        std::string tail;
        std::vector<int> shown;
        bool chosen;
        int count;
        int closeErr = 0; // host error of the close, 0 for none
    } cases[] = {
        {"empty file", 0, "", {}, true, 0},
        {"one question", 1, "", {}, true, 1},
        {"fifty questions", 50, "", {}, true, 50},
        {"a short last record", 3, std::string(100, 'x'), {171}, false, -1},
        {"more than fifty records are refused", 51, "", {171}, false, -1},
        {"every record read but the close fails", 2, "", {29}, false, 2, EIO},
        {"a short last record, then the close fails", 1, "x", {171}, false, -1, EIO},
    };
    for (auto& c : cases) {
        SetUp();
        Tests.EntryCount = -1;
        MakeTest("VOCAB.TST", c.records, c.tail);
        if (c.closeErr) InjectHostFault(HostCall::Close, c.closeErr);
        pc.elapsedMs += 60 * 60 * 1000;
        EXPECT_EQ(Load("VOCAB.TST"), c.shown) << c.what;
        EXPECT_EQ(TextAt(14, 25, 6), " 3:05P") << c.what; // the clock after the load
        EXPECT_EQ(Tests.FileChosen, c.chosen) << c.what;
        EXPECT_EQ(Tests.EntryCount, c.count) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(QuestionText(1), "Question 1") << c.what;
            EXPECT_EQ(QuestionText(c.count), "Question " + std::to_string(c.count)) << c.what;
        }
        // Whatever the close said is not left to trouble the next load.
        MakeTest("NEXT.TST", 1);
        EXPECT_EQ(Load("NEXT.TST"), std::vector<int>{}) << c.what;
    }
}

TEST_F(Loading, MissingFileShowsTwoMessages) {
    EXPECT_EQ(Load("NOSUCH.TST"), (std::vector<int>{2, 174}));
    EXPECT_FALSE(Tests.FileChosen);
    EXPECT_EQ(Errors.LastError, 174);
}

// Only "not found" is followed by the advice to open again; other failed opens show their
// own message alone.
TEST_F(Loading, OtherFailedOpensShowOneMessage) {
    struct {
        const char* what;
        const char* name;
        int openErr; // host error of the open, 0 for none
        std::vector<int> shown;
    } cases[] = {
        {"a missing folder", "NODIR\\VOCAB.TST", 0, {3}},
        {"access denied", "VOCAB.TST", EACCES, {5}},
    };
    for (auto& c : cases) {
        SetUp();
        MakeTest("VOCAB.TST", 1);
        if (c.openErr) InjectHostFault(HostCall::Open, c.openErr);
        EXPECT_EQ(Load(c.name), c.shown) << c.what;
        EXPECT_FALSE(Tests.FileChosen) << c.what;
    }
}

// A test file is only ever read, so one marked read-only loads.
TEST_F(Loading, ReadOnlyFileLoads) {
    MakeTest("RO.TST", 2);
    chmod((root / "RO.TST").c_str(), 0444);
    EXPECT_EQ(Load("RO.TST"), std::vector<int>{});
    EXPECT_TRUE(Tests.FileChosen);
    EXPECT_EQ(Tests.EntryCount, 2);
}

// Damaged contents load like any other record; the meaningless bytes after a text's length
// are never looked at.
TEST_F(Loading, DamagedFieldsLoad) {
    std::string choices[4] = {"w", "x", "y", "z"};
    std::string a = EntryBytes("Same", choices, "");
    std::string b = EntryBytes("Same", choices, "9");
    a[60] = 'Q'; // beyond the question's length
    WriteFile("ODD.TST", a + b);
    EXPECT_EQ(Load("ODD.TST"), std::vector<int>{});
    EXPECT_EQ(Tests.EntryCount, 2);
    EXPECT_TRUE(Tests.Entries[1].Question.Equals(Tests.Entries[2].Question));
}
