// Versions of a test kept by make --force: a class takes WORDS in the program, the teacher
// mends one question and makes the test again, the class takes it again; questions and
// report show each run with the questions of its own version and say which one changed.
// The program's Open dialog never lists the kept copies; show shows one.
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "answers_fixture.h"
#include "formats/answers.h"
#include "harness.h"
#include "hostioseam.h"
#include "platform/machine.h"
#include "quiz/quiz.h"
#include "shell/shell.h"
#include "tool_helpers.h"
#include "versions.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string Header = "question,choice 1,choice 2,choice 3,choice 4,answer\n";

// WORDS: three questions, the right choices 1, 2 and 3; second is the second question's
// text and first its first choice.
std::string WordsCsv(const std::string& second, const std::string& first = "cat") {
    return Header + CsvRow("Which is a cat?", "cat", "dog", "cow", "hen", "1") +
           CsvRow(second, first, "dog", "cow", "hen", "2") +
           CsvRow("Which is a cow?", "cat", "dog", "cow", "hen", "3");
}

class KeptVersions : public Headless {
  protected:
    void SetUp() override {
        Headless::SetUp();
        WriteFile(ScoreLogName, "");
        WriteFile(AnswerLogName, "");
    }
    std::string At(const std::string& name) const { return (root / name).string(); }
    ToolRun MakeWords(const std::string& csv, std::vector<std::string> more = {"--force"}) {
        WriteFile("words.csv", csv);
        std::vector<std::string> args = {"make", At("words.csv"), "-o", At("WORDS.TST")};
        args.insert(args.end(), more.begin(), more.end());
        return Tool(args);
    }
    // One session of the program: WORDS opened, then five runs, each student answering 1
    // to every question and leaving the poor-score warning with Esc.
    void FiveRuns(const std::string& who) {
        PowerOnMachine();
        std::vector<uint16_t> keys = std::vector<uint16_t>{'o', 13} + TypeText("words");
        keys.push_back(13);
        for (int i = 1; i <= 5; i++) {
            keys =
                keys + std::vector<uint16_t>{'t', 13} + TypeText((who + std::to_string(i)).c_str());
            keys = keys + std::vector<uint16_t>{13, '1', '1', '1', 27};
        }
        Script(keys + std::vector<uint16_t>{Key::Left, 13, 13});
        ASSERT_EQ(RunProgram().exitCode, 0);
    }
    // The one file in VERSIONS.
    std::string KeptName() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root / "VERSIONS"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? "" : names[0];
    }
};

} // namespace

// Five runs, the second question mended and the test made again, five more runs.
TEST_F(KeptVersions, EachRunShowsTheQuestionsOfItsOwnVersion) {
    ASSERT_EQ(MakeWords(WordsCsv("Which is a dog?"), {}).status, 0);
    std::string old = ReadFile("WORDS.TST");
    FiveRuns("Ann ");
    ToolRun made = MakeWords(WordsCsv("Which one barks?", "owl"));
    ASSERT_EQ(made.status, 0) << made.err;
    std::string kept = KeptName();
    EXPECT_THAT(made.err,
                HasSubstr("the version it replaced is kept as " + At("VERSIONS/" + kept)));
    EXPECT_EQ(ReadFile("VERSIONS/" + kept), old);
    FiveRuns("Bob ");
    ASSERT_EQ(ReadFile(ScoreLogName).size(), 10 * sizeof(ScoreRecord));

    ToolRun q = Tool({"questions", root.string(), "WORDS"}, 1000);
    EXPECT_EQ(q.status, 0) << q.err;
    size_t second = q.out.find("\nWORDS.TST, 5 completed runs, 0 runs left early, another version");
    ASSERT_NE(second, std::string::npos) << q.out;
    std::string now = q.out.substr(0, second), before = q.out.substr(second);
    EXPECT_THAT(
        now, HasSubstr("WORDS.TST, 5 completed runs, 0 runs left early, hardest question first\n"));
    EXPECT_THAT(now, HasSubstr("   2      5      0      0.0       0.0  1 owl (5)                "
                               "Which one barks?\n"));
    EXPECT_THAT(now, Not(HasSubstr("dog?")));
    EXPECT_THAT(before, HasSubstr("), kept: question 2 differs from the test file now, hardest "
                                  "question first\n"));
    EXPECT_THAT(before, HasSubstr("   2      5      0      0.0       0.0  1 cat (5)                "
                                  "Which is a dog?\n"));
    EXPECT_THAT(before, HasSubstr("   1      5      5    100.0       0.0                           "
                                  "Which is a cat?\n"));
    EXPECT_THAT(before, Not(HasSubstr("barks")));
    EXPECT_THAT(before, HasSubstr("WORDS: 5 runs of another version of the test file (543 bytes, "
                                  "CRC-32 " +
                                  kept.substr(6, 8) +
                                  "), counted apart; its questions from the "
                                  "copy kept as " +
                                  At("VERSIONS/" + kept) +
                                  ": question 2 differs from the test file now\n"));

    ToolRun page = Tool({"report", root.string(), "-o", "-"});
    EXPECT_EQ(page.status, 0) << page.err;
    size_t barks = page.out.find("Which one barks?"), dog = page.out.find("Which is a dog?");
    ASSERT_NE(barks, std::string::npos);
    ASSERT_NE(dog, std::string::npos);
    EXPECT_LT(barks, dog) << "the version of the folder first";
    EXPECT_THAT(page.out.substr(dog), HasSubstr("1. cat"));
    EXPECT_THAT(page.out, HasSubstr("1. owl"));
    EXPECT_THAT(page.out, HasSubstr("question 2 differs from the test file now"));
    EXPECT_THAT(page.out, HasSubstr("counted apart, with its questions from the copy kept as "));
    EXPECT_THAT(page.out, Not(HasSubstr("its questions by number only")));
}

// The kept copies lie in a folder, which the program's directory search never finds, under
// names that are no DOS names: neither the test's pattern nor *.* lists them.
TEST_F(KeptVersions, TheOpenDialogNeverListsTheKeptCopies) {
    ASSERT_EQ(MakeWords(WordsCsv("Which is a dog?"), {}).status, 0);
    ASSERT_EQ(MakeWords(WordsCsv("Which one barks?")).status, 0);
    ASSERT_EQ(KeptName().substr(0, 6), "WORDS-");
    for (const char* pattern : {"", "*.*", "C:\\VERSIONS\\*.*"}) {
        StartUpQuietly();
        if (*pattern) Shell.SearchSpec.Set(pattern);
        Script({}); // the dialog's screen as it waits for the name
        Exec([] { OpenDialog(); });
        std::string grid;
        for (int row = 13; row <= 22; row++) grid += TextAt(5, row, 68) + "\n";
        EXPECT_THAT(grid, Not(HasSubstr("VERSIONS"))) << pattern;
        EXPECT_THAT(grid, Not(HasSubstr("WORDS-"))) << pattern;
        if (std::string(pattern).find("VERSIONS") == std::string::npos) {
            EXPECT_THAT(grid, HasSubstr("WORDS.TST")) << pattern;
        }
    }
}

// A copy is written only for bytes that change, once per version, whole or not at all; and a
// file the program could not load is replaced without one.
TEST_F(KeptVersions, MakeKeepsEachReplacedVersionOnce) {
    std::string dog = WordsCsv("Which is a dog?"), barks = WordsCsv("Which one barks?");
    ASSERT_EQ(MakeWords(dog, {}).status, 0);
    std::string a = ReadFile("WORDS.TST");
    ToolRun same = MakeWords(dog);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_THAT(same.err, Not(HasSubstr("kept")));
    EXPECT_FALSE(std::filesystem::exists(root / "VERSIONS")) << "the same bytes: nothing kept";

    // A, B, A, B: A kept, then B, then A found kept already.
    ASSERT_EQ(MakeWords(barks).status, 0);
    std::string b = ReadFile("WORDS.TST"), aName = KeptName();
    ASSERT_EQ(MakeWords(dog).status, 0);
    ToolRun again = MakeWords(barks);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.err, HasSubstr("kept as " + At("VERSIONS/" + aName)));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root / "VERSIONS"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& n : names) EXPECT_EQ(ReadFile("VERSIONS/" + n), n == aName ? a : b);

    // A copy that cannot be written: the test file stays as it was, and no temporary file.
    std::filesystem::remove_all(root / "VERSIONS");
    WriteFile("VERSIONS", "a file where the folder would be");
    ToolRun blocked = MakeWords(dog);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_THAT(blocked.err, HasSubstr("cannot keep the version of " + At("WORDS.TST")));
    EXPECT_THAT(blocked.err, HasSubstr("cannot make the folder " + At("VERSIONS") + ": "));
    EXPECT_THAT(blocked.err, HasSubstr(At("WORDS.TST") + " not replaced"));
    EXPECT_EQ(ReadFile("WORDS.TST"), b);
    std::filesystem::remove(root / "VERSIONS");
    // The copy's own write failing: said with the copy's path and the reason, nothing left
    // half written in the folder.
    ktool::FailWriteCall(ktool::WriteFn::Write, EIO);
    ToolRun unwritten = MakeWords(dog);
    ktool::ClearWriteFaults();
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_THAT(unwritten.err, HasSubstr("cannot write " + At("VERSIONS/WORDS-")));
    EXPECT_THAT(unwritten.err, HasSubstr(std::string(".TST: ") + std::strerror(EIO) + "; " +
                                         At("WORDS.TST") + " not replaced"));
    EXPECT_EQ(ReadFile("WORDS.TST"), b);
    EXPECT_TRUE(std::filesystem::is_empty(root / "VERSIONS"));
    std::filesystem::remove(root / "VERSIONS");

    // Not whole records, or none: no run can have been taken with it, so nothing is kept.
    for (const std::string& unusable : {b + "x", std::string()}) {
        WriteFile("WORDS.TST", unusable);
        ToolRun damaged = MakeWords(dog);
        EXPECT_EQ(damaged.status, 0) << damaged.err;
        EXPECT_THAT(damaged.err, HasSubstr("the file it replaced is not kept"));
        EXPECT_EQ(ReadFile("WORDS.TST"), a);
    }
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().rfind(".keldrix-tool", 0), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root / "VERSIONS"));

    // A test file that cannot even be looked at: the reason is said.
    std::filesystem::remove(root / "WORDS.TST");
    std::filesystem::create_symlink("WORDS.TST", root / "WORDS.TST");
    ToolRun loop = MakeWords(dog);
    EXPECT_EQ(loop.status, 1);
    EXPECT_THAT(loop.err, HasSubstr("cannot keep the version of " + At("WORDS.TST") +
                                    " that it would replace: " + std::strerror(ELOOP)));
}

// show by the CRC-32 that questions names, or by the copy's path; its CSV makes the version
// again. A copy changed since it was kept is never taken for its version.
TEST_F(KeptVersions, ShowAKeptVersionAndTrustNoChangedCopy) {
    ASSERT_EQ(MakeWords(WordsCsv("Which is a dog?"), {}).status, 0);
    std::string old = ReadFile("WORDS.TST");
    ASSERT_EQ(MakeWords(WordsCsv("Which one barks?")).status, 0);
    std::string kept = KeptName(), crc = kept.substr(6, 8), lower = crc;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));

    ToolRun byCrc = Tool({"show", At("WORDS.TST"), "--version", lower});
    EXPECT_EQ(byCrc.status, 0) << byCrc.err;
    EXPECT_THAT(byCrc.out, HasSubstr("2. Which is a dog?\n     1  cat\n   * 2  dog\n"));
    ToolRun byPath = Tool({"show", At("VERSIONS/" + kept)});
    EXPECT_EQ(byPath.out, byCrc.out);
    ToolRun csv = Tool({"show", At("words.tst"), "--version=" + crc, "--csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    WriteFile("old.csv", csv.out);
    ASSERT_EQ(Tool({"make", At("old.csv"), "-o", At("OLD.TST")}).status, 0);
    EXPECT_EQ(ReadFile("OLD.TST"), old);

    struct {
        std::string file, version;
        int status;
        std::string says;
    } wrong[] = {
        {"WORDS.TST", "0000000", 2, "--version takes a CRC-32 as 8 hexadecimal digits"},
        {"WORDS.TST", "0x164AB8", 2, "--version takes a CRC-32"},
        {"WORDS.TST", "12345678", 1, "no copy of WORDS.TST with CRC-32 12345678 kept in "},
        {"WORDS.TST", "0000000a", 1, "no copy of WORDS.TST with CRC-32 0000000A kept in "},
        {"words.csv", crc, 1,
         "keldrix-tool: " + At("words.csv") +
             ": a test file's name must end in \".TST\" (the program lists only those)\n"},
    };
    for (const auto& w : wrong) {
        ToolRun r = Tool({"show", At(w.file), "--version", w.version});
        EXPECT_EQ(r.status, w.status) << w.version;
        EXPECT_THAT(r.err, HasSubstr(w.says)) << w.version;
        EXPECT_THAT(r.err, Not(HasSubstr("named so"))) << w.version;
    }

    // Runs of the old version, its copy then changed by hand.
    std::string now = ReadFile("WORDS.TST");
    ClassLogs logs;
    logs.Test("WORDS", old);
    logs.Completed("Ann", "WORDS", {{1, 1, 900}, {2, 1, 900}, {3, 3, 900}}, {2026, 3, 1, 9, 0, 0});
    logs.Test("WORDS", now);
    logs.Save(root.string());
    ToolRun q = Tool({"questions", root.string(), "WORDS"}, 1000);
    EXPECT_THAT(q.out, HasSubstr("1 cat (1)                Which is a dog?\n"));
    std::string changed = old;
    changed[200] ^= 1;
    WriteFile("VERSIONS/" + kept, changed);
    ToolRun shown = Tool({"show", At("VERSIONS/" + kept)});
    EXPECT_EQ(shown.status, 1);
    EXPECT_THAT(shown.err, HasSubstr("it was changed since it was kept"));
    ToolRun gone = Tool({"show", At("WORDS.TST"), "--version", crc});
    EXPECT_EQ(gone.status, 1);
    EXPECT_THAT(gone.err, HasSubstr("(1 file is named so but does not hold that version)"));
    q = Tool({"questions", root.string(), "WORDS"}, 1000);
    EXPECT_THAT(q.out, HasSubstr("   2      1      0      0.0       0.9  1 (1)\n"));
    EXPECT_THAT(q.out, Not(HasSubstr("kept")));
    EXPECT_THAT(q.out, Not(HasSubstr("dog")));
}

// The questions that differ between two versions, and how they are told: runs of three or
// more as a range, the last joined with "and".
TEST(KeptVersionsText, TheQuestionsThatDifferAreToldInOneSentence) {
    const struct {
        std::vector<int> changed;
        const char* text;
    } cases[] = {
        {{}, "no question differs from the test file now"},
        {{2}, "question 2 differs from the test file now"},
        {{1, 3}, "questions 1 and 3 differ from the test file now"},
        {{1, 3, 5}, "questions 1, 3 and 5 differ from the test file now"},
        {{1, 2, 3, 7}, "questions 1 to 3 and 7 differ from the test file now"},
    };
    for (const auto& c : cases) EXPECT_EQ(ktool::ChangesText(c.changed), c.text);
    // A version with more questions than the other: each one past the shorter's end differs.
    TestEntry e{};
    e.Question.Set("Q");
    e.Answer.Set("1");
    EXPECT_EQ(ktool::ChangedQuestions({e}, {e, e, e}), (std::vector<int>{2, 3}));
    EXPECT_EQ(ktool::ChangedQuestions({e, e, e}, {e}), (std::vector<int>{2, 3}));
}
