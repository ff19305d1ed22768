// keldrix-tool check and show on damaged test files: every problem, record by record.
#include "tool_helpers.h"

namespace {
// Builds one sound three-question test file for each test, from which the tests cut, patch or
// repeat bytes to make damaged ones. The copies are written beside it and given to the tool, and
// its exit status and text are compared in full or in part. All offsets rest on 181-byte records,
// so a change to the record layout has to be followed here.
class Damaged : public ToolDir {
  protected:
    std::string good; // three sound records
    void SetUp() override {
        ToolDir::SetUp();
        Write("in.csv", CsvQuestions(3));
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // `good`.
        ASSERT_EQ(Make("in.csv", "GOOD.TST").status, 0);
        good = Read("GOOD.TST");
    }
};
// Byte offsets within a record.
constexpr size_t QuestionLen = 0, Choice3Len = 127, AnswerLen = 179, AnswerChar = 180;
} // namespace

TEST_F(Damaged, CheckReportsEveryProblemOnItsOwnLine) {
    // Copies `good` before changing one byte, so no case sees another's damage. `at` counts from
    // the start of the file: 181 + QuestionLen is the first byte of record 2.
    auto with = [&](size_t at, char byte) {
        std::string b = good;
        b[at] = byte;
        return b;
    };
    // 51 whole records, one over the limit of 50; with no partial record, the count is the only
    // problem to report.
    std::string many;
    for (int i = 0; i < 51; i++) many += good.substr(0, 181);
    // The offsets follow from the fields, each a length byte plus its capacity: the question takes
    // 1 + 74 = 75 bytes and a choice 1 + 25 = 26, so choice 3 starts at 75 + 2 * 26 = 127 and the
    // answer at 75 + 4 * 26 = 179. Each replace swaps one byte for one, which keeps the file at
    // 543 bytes and adds no size problem.
    struct {
        const char* what;
        std::string name;
        std::string bytes;
        std::vector<std::string> problems;
    } cases[] = {
        {"a sound file", "GOOD.TST", good, {}},
        {"a cut tail",
         "CUT.TST",
         good.substr(0, 2 * 181 + 100),
         {"the file is 462 bytes, not a whole number of 181-byte records: 100 bytes of a "
          "partial record follow record 2"}},
        {"length bytes over capacity",
         "LEN.TST",
         with(181 + QuestionLen, char(200)).replace(2 * 181 + Choice3Len, 1, 1, char(26)),
         {"record 2: the question's length byte is 200, more than the 74 characters its field "
          "holds",
          "record 3: choice 3's length byte is 26, more than the 25 characters its field "
          "holds"}},
        {"answers",
         "ANS.TST",
         with(AnswerChar, '7')
             .replace(181 + AnswerLen, 1, 1, '\0')
             .replace(2 * 181 + AnswerLen, 1, 1, '\2'),
         {"record 1: the answer is \"7\" (code 55); it must be 1 to 4",
          "record 2: the answer is empty; it must be 1 to 4",
          "record 3: the answer's length byte is 2, more than the 1 character its field holds"}},
        {"too many records", "MANY.TST", many, {"51 records; the program holds at most 50"}},
        {"empty", "EMPTY.TST", "", {"the file is empty: no questions"}},
        {"a name the dialog cannot take",
         "my-test.TST",
         good,
         {"the program cannot open this name: \"my-test\" holds \"-\"; the program's Open dialog "
          "takes only letters A to Z and digits"}},
    };
    for (const auto& c : cases) {
        Write(c.name, c.bytes);
        ToolRun r = Tool({"check", Path(c.name)});
        std::string expected;
        for (const auto& p : c.problems) expected += Path(c.name) + ": " + p + "\n";
        // The fixed count of 3 holds because the one case without problems is the untouched file.
        if (c.problems.empty()) expected = Path(c.name) + ": ok, 3 questions\n";
        EXPECT_EQ(r.out, expected) << c.what;
        EXPECT_EQ(r.status, c.problems.empty() ? 0 : 1) << c.what;
    }
}

TEST_F(Damaged, CheckTakesManyFilesAndQuietShowsOnlyProblems) {
    // 200 - 181 leaves 19 bytes after record 1.
    Write("CUT.TST", good.substr(0, 200));
    // NONE.TST is never written. Its read error is expected on standard output after CUT.TST's
    // problem, in the order of the arguments, and the sound file adds no line.
    ToolRun r = Tool({"check", "--quiet", Path("GOOD.TST"), Path("CUT.TST"), Path("NONE.TST")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Path("CUT.TST") +
                         ": the file is 200 bytes, not a whole number of 181-byte records: 19 "
                         "bytes of a partial record follow record 1\n" +
                         Path("NONE.TST") + ": cannot read: No such file or directory\n");
    EXPECT_EQ(Tool({"check", "-q", Path("GOOD.TST")}).out, "");
}

TEST_F(Damaged, ShowListsWhatItCanReadAndFails) {
    std::string bytes = good.substr(0, 181) + good.substr(181, 181);
    bytes[181 + QuestionLen] = char(90); // runs into the choices; shown cut at 74
    // Two records and these 4 bytes make 2 * 181 + 4 = 366.
    bytes += "tail";
    Write("BAD.TST", bytes);
    ToolRun r = Tool({"show", Path("BAD.TST")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")), Path("BAD.TST") + ": 2 questions");
    EXPECT_NE(r.out.find("\n1. Question 1\n   * 1  a 1\n     2  b 1\n"), std::string::npos)
        << r.out;
    // The question ends right after its text although its length byte now covers the whole field,
    // so the filler behind it must not show.
    EXPECT_NE(r.out.find("\n2. Question 2\n     1  a 2\n   * 2  b 2\n"), std::string::npos)
        << r.out;
    // Unlike check, show puts the problems on the error stream, which leaves the listing alone on
    // standard output. The size problem comes before those of the records, and the last line
    // counts both.
    EXPECT_EQ(r.err, Path("BAD.TST") +
                         ": the file is 366 bytes, not a whole number of 181-byte records: 4 "
                         "bytes of a partial record follow record 2\n" +
                         Path("BAD.TST") +
                         ": record 2: the question's length byte is 90, more than the 74 "
                         "characters its field holds\n"
                         "keldrix-tool: " +
                         Path("BAD.TST") + " is damaged: 2 problems\n");
    EXPECT_EQ(Tool({"show", Path("BAD.TST"), "--csv"}).status, 1);
}
