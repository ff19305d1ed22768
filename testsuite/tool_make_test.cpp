// keldrix-tool make: every limit of the record with its message, the bytes written, the
// output name, and an existing file left alone.
#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include "files.h"
#include "testfile.h"
#include "tool_helpers.h"

namespace {
// Drives make from source text to test file and checks the exit status, the messages and what then
// stands in the folder. Most tests write a source into the temporary folder of ToolDir, run Make
// on it, and read the result back as bytes or through CheckTestFile. Status 0 goes with a written
// file, 1 with a source or file that is refused, 2 with a command line that cannot be used. The
// tests of the listings and of TestNameProblem call the library directly and need no folder. Where
// one test runs make several times on the same output, the file must be removed first or --force
// given.
class MakeCmd : public ToolDir {};

std::string Repeat(char c, int n) {
    return std::string(size_t(n), c);
}
} // namespace

TEST_F(MakeCmd, EveryLimitIsReportedWithItsRowAndNothingIsWritten) {
    // The longest question and choice that fit; the cases that are too long add one character.
    // Length is counted in characters: c25 + "é" is 26, though it takes 27 bytes in UTF-8.
    const std::string q74 = Repeat('q', 74), c25 = Repeat('c', 25);
    // Rows are counted with the header, so the question under "H,1,2,3,4,ANSWER" is row 2.
    // Characters are counted from 1 within the field: in "café caf" the last f is the eighth, so
    // the stray byte after it is character 9. Of the seven characters without a form, five get a
    // message each and the sixth line counts the 2 left.
    struct {
        const char* what;
        std::string csv;
        std::vector<std::string> messages; // empty: the file is written
    } cases[] = {
        {"the longest texts fit", CsvRow(q74, c25, c25, c25, c25, "4"), {}},
        {"question of 75",
         CsvRow(q74 + "q", "a", "b", "c", "d", "1"),
         {"row 1, column 1 (question): 75 characters; a question holds at most 74"}},
        {"choice of 26",
         "H,1,2,3,4,ANSWER\n" + CsvRow("Q", "a", "b", c25 + "é", "d", "1"),
         {"row 2, column 4 (choice 3): 26 characters; a choice holds at most 25"}},
        {"empty question and choice",
         CsvRow("", "a", "", "c", "d", "1"),
         {"row 1, column 1 (question): empty; a question needs a text",
          "row 1, column 3 (choice 2): empty; a choice needs a text"}},
        {"answers out of range",
         CsvRow("Q", "a", "b", "c", "d", "0") + CsvRow("Q", "a", "b", "c", "d", "5") +
             CsvRow("Q", "a", "b", "c", "d", "12") + CsvRow("Q", "a", "b", "c", "d", ""),
         {"row 1, column 6 (answer): \"0\"; give the number 1 to 4 of the right choice",
          "row 2, column 6 (answer): \"5\"; give the number 1 to 4 of the right choice",
          "row 3, column 6 (answer): \"12\"; give the number 1 to 4 of the right choice",
          "row 4, column 6 (answer): empty; give the number 1 to 4 of the right choice"}},
        {"a character without a code page 437 form",
         CsvRow("Q1", "a", "b", "c", "d", "1") + CsvRow("Q2", "a", "x✓y", "c", "d", "1"),
         {"row 2, column 3 (choice 2), character 2: \"✓\" (U+2713) has no code page 437 form; "
          "replace it"}},
        {"a tab inside a field",
         CsvRow("Q\there", "a", "b", "c", "d", "1"),
         {"row 1, column 1 (question), character 2: a tab (U+0009) cannot stand in a test "
          "file; use spaces"}},
        {"a byte that is not UTF-8 among UTF-8 text",
         "café caf\xE9,a,b,c,d,1\n",
         {"row 1, column 1 (question), character 9: byte E9h is not UTF-8; save the file as "
          "UTF-8"}},
        {"many characters without a form: the first five, then how many more",
         CsvRow("Q", "✓✓✓✓✓✓✓", "b", "c", "d", "1"),
         {"row 1, column 2 (choice 1), character 1: \"✓\" (U+2713) has no code page 437 "
          "form; replace it",
          "row 1, column 2 (choice 1), character 2: \"✓\" (U+2713) has no code page 437 "
          "form; replace it",
          "row 1, column 2 (choice 1), character 3: \"✓\" (U+2713) has no code page 437 "
          "form; replace it",
          "row 1, column 2 (choice 1), character 4: \"✓\" (U+2713) has no code page 437 "
          "form; replace it",
          "row 1, column 2 (choice 1), character 5: \"✓\" (U+2713) has no code page 437 "
          "form; replace it",
          "row 1, column 2 (choice 1): 2 more characters that cannot stand in a test file"}},
        {"a choice of no-break spaces only",
         CsvRow("Q", "\u00A0\u00A0", "b", "c", "d", "1"),
         {"row 1, column 2 (choice 1): empty; a choice needs a text"}},
        {"text after a closing quote",
         "Q,\"a\"x,b,c,d,1\n",
         {"row 1, column 2: text after the closing quote; put the whole field in quotes and "
          "double any quote inside it"}},
        {"only the first row is taken for a header",
         "H,1,2,3,4,ANSWER\n" + CsvRow("Q", "a", "b", "c", "d", "B"),
         {"row 2, column 6 (answer): \"B\"; give the number 1 to 4 of the right choice"}},
        {"50 questions fit", CsvQuestions(50), {}},
        {"51 questions",
         CsvQuestions(51),
         {"row 51: question 51 of 51; a test holds at most 50 questions"}},
        {"60 questions, counted though only the first 51 are kept",
         CsvQuestions(60),
         {"row 51: question 51 of 60; a test holds at most 50 questions"}},
        {"no questions", "Question,1,2,3,4,Answer\n\n", {"no questions; a test needs 1 to 50"}},
    };
    for (const auto& c : cases) {
        // A case that fits leaves OUT.TST behind, and make without --force would refuse the next
        // one because of it.
        std::filesystem::remove(dir / "OUT.TST");
        Write("in.csv", c.csv);
        ToolRun r = Make("in.csv", "OUT.TST");
        if (c.messages.empty()) {
            EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
            EXPECT_TRUE(std::filesystem::exists(dir / "OUT.TST")) << c.what;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.what;
        std::string expected;
        // The messages must come in the order of the rows and, within a row, of the columns, each
        // led by the source's path.
        for (const auto& m : c.messages) expected += Path("in.csv") + ": " + m + "\n";
        // Only the start is compared, because the closing line with the number of problems
        // follows; the next check looks for its end.
        EXPECT_EQ(r.err.substr(0, expected.size()), expected) << c.what;
        EXPECT_NE(r.err.find("OUT.TST not written"), std::string::npos) << c.what;
        // Names lists the whole folder, so a temporary file left behind would show here as well.
        EXPECT_EQ(Names(), std::vector<std::string>{"in.csv"}) << c.what;
    }
}

TEST_F(MakeCmd, WritesTheRecordLayoutPaddedToEachFieldsCapacity) {
    Write("in.csv", "Été?,un,deux,trois,quatre,3\n");
    ASSERT_EQ(Make("in.csv", "OUT.TST").status, 0);
    std::string bytes = Read("OUT.TST");
    // One record: 1 + 74 bytes for the question, 4 times 1 + 25 for the choices and 1 + 1 for the
    // answer, 75 + 104 + 2 = 181.
    ASSERT_EQ(bytes.size(), 181u);
    // The byte before a text holds the field's capacity, not the text's length, and spaces fill
    // the rest. "un" is thus stored as the byte 25, two letters and 23 spaces.
    auto field = [](const std::string& text, size_t cap) {
        return std::string(1, char(cap)) + text + std::string(cap - text.size(), ' ');
    };
    // É and é are the single bytes 90h and 82h in code page 437. The answer's length byte and its
    // digit are two literals, because in one the 3 would be read as part of the hex escape.
    std::string expected = field("\x90t\x82?", 74) + field("un", 25) + field("deux", 25) +
                           field("trois", 25) + field("quatre", 25) +
                           "\x01"
                           "3";
    EXPECT_EQ(bytes, expected);
}

TEST_F(MakeCmd, AikenSourcesAndTheirMistakes) {
    // The forms that are accepted: blanks before the question, CR LF line ends, a bracket or a
    // full stop after the letter, small letters, and a blank before the colon.
    Write("good.txt", "  What is big?\r\n"
                      "A) small\r\n"
                      "b. large\r\n"
                      "C. thin\r\n"
                      "D. late\r\n"
                      "answer : b\r\n");
    ToolRun good = Make("good.txt", "GOOD.TST");
    ASSERT_EQ(good.status, 0) << good.err;
    auto check = ktool::CheckTestFile(Read("GOOD.TST"));
    ASSERT_EQ(check.entries.size(), 1u);
    // FieldText gives the text without the spaces that pad it in the record.
    EXPECT_EQ(ktool::FieldText(check.entries[0].Question), "What is big?");
    EXPECT_EQ(ktool::FieldText(check.entries[0].Choices[1]), "large");
    // Aiken's letter is stored as a digit, b as 2.
    EXPECT_EQ(ktool::FieldText(check.entries[0].Answer), "2");

    Write("bad.txt", "Q1\nA. a\nB. b\nANSWER: A\n"                 // lines 1-4
                     "\n"                                          // 5
                     "Q2\nA. a\nB. b\nC. c\nD. d\nE. e\n"          // 6-11
                     "\n"                                          // 12
                     "Q3\nA. a\nB. b\nC. c\nD. d\nANSWER: F\n"     // 13-18
                     "\n"                                          // 19
                     "Q4\nspilled over\nA. a\n"                    // 20-22
                     "\n"                                          // 23
                     "Q5\nA. a\nB. b\nC. c\nD. d\n"                // 24-28
                     "\n"                                          // 29
                     "Q6\nA. a\nB. b\nC. c\nD. x✓y\nANSWER: D\n"); // 30-35
    ToolRun bad = Make("bad.txt", "BAD.TST");
    EXPECT_EQ(bad.status, 1);
    std::string p = Path("bad.txt") + ": ";
    EXPECT_EQ(bad.err,
              p +
                  "line 1: the question has 2 choices; it needs four, on the lines after it, "
                  "\"A. \" to \"D. \"\n" +
                  p + "line 11: a fifth choice; a question has exactly four, A to D\n" + p +
                  "line 18: ANSWER: F; the answer must be one letter, A to D\n" + p +
                  "line 21: expected choice A (a line \"A. text\"); a question is one line, its "
                  "choices follow it\n" +
                  p +
                  "line 29: expected \"ANSWER: X\" after choice D, X being the right choice's "
                  "letter\n" +
                  p +
                  "line 34, column 5 (choice D): \"✓\" (U+2713) has no code page 437 form; "
                  "replace it\n" +
                  "keldrix-tool: 6 problems in " + Path("bad.txt") + "; " + Path("BAD.TST") +
                  " not written\n");
}

// An Aiken line at the bounds of what it is: an answer with no space after its colon, a
// choice letter with no text, a fault in a question at the start of its line, the place of
// a question past the last one a test holds.
TEST_F(MakeCmd, AikenLinesAtTheirBounds) {
    std::string fifty;
    for (int i = 0; i < 51; i++) fifty += "Q\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n\n";
    struct {
        std::string aiken;
        std::string message; // "": the file is written
    } cases[] = {
        {"Q\nA. a\nB. b\nC. c\nD. d\nANSWER:B\n", ""},
        {"Q\nA. a\nB.\nC. c\nD. d\nANSWER: A\n", "line 3 (choice B): empty; a choice needs a text"},
        {"x✓y\nA. a\nB. b\nC. c\nD. d\nANSWER: A\n",
         "line 1, column 2 (question): \"✓\" (U+2713) has no code page 437 form; replace it"},
        {fifty, "line 351: question 51 of 51; a test holds at most 50 questions"},
        {"Q\nA. a\nB. b\nC. c\nD. d\nANSWER: \t\n",
         "line 6: ANSWER: ; the answer must be one letter, A to D"}, // blanks after
    };
    for (const auto& c : cases) {
        // Taken away for the next round, as make does not replace a file unasked.
        std::filesystem::remove(dir / "OUT.TST");
        Write("in.txt", c.aiken);
        ToolRun r = Make("in.txt", "OUT.TST");
        if (c.message.empty()) {
            ASSERT_EQ(r.status, 0) << r.err;
            // Any case without a message must have B as its right answer, since 2 is expected here
            // for all of them.
            EXPECT_EQ(ktool::FieldText(ktool::CheckTestFile(Read("OUT.TST")).entries[0].Answer),
                      "2");
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.message;
        // Only the first line is compared, up to and including its line end; the closing line
        // comes after it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), Path("in.txt") + ": " + c.message + "\n");
    }
}

// A test file shown as a listing, as CSV and as Aiken: every question and choice once, the
// CSV's header first.
TEST(TestFileText, ListingCsvAndAikenOfATest) {
    std::vector<std::string> problems;
    // The separator is passed in, so no guess takes part. Neither row is taken for a header: both
    // questions appear in the listing below.
    ktool::Source src = ktool::ReadCsvSource(CsvRow("Big?", "small", "large", "thin", "late", "2") +
                                                 CsvRow("Red?", "sky", "rose", "sea", "leaf", "2"),
                                             ',');
    std::vector<TestEntry> entries = ktool::BuildEntries(src.drafts, problems, src.questions);
    ASSERT_TRUE(problems.empty()) << problems[0];
    // The star marks the right choice, and a blank line stands between questions but not after the
    // last.
    EXPECT_EQ(ktool::TestAsListing(entries),
              "1. Big?\n     1  small\n   * 2  large\n     3  thin\n     4  late\n\n"
              "2. Red?\n     1  sky\n   * 2  rose\n     3  sea\n     4  leaf\n");
    std::string csv = ktool::TestAsCsv(entries);
    // Cut at the first CR or LF, so the check does not depend on which line end the CSV has.
    EXPECT_EQ(csv.substr(0, csv.find_first_of("\r\n")),
              "question,choice 1,choice 2,choice 3,choice 4,answer");
    EXPECT_EQ(ktool::TestAsAiken({entries[0]}),
              "Big?\nA. small\nB. large\nC. thin\nD. late\nANSWER: B\n");
    // A field of no characters at all, as in a damaged record.
    EXPECT_EQ(ktool::FieldText(TestEntry{}.Answer), "");
}

TEST(ToolNames, OnlyNamesTheOpenDialogTakes) {
    // An empty string means that the name can be used. Letter case does not matter, and "abc12345"
    // and "12345678" are exactly at the limit of 8.
    for (const char* ok : {"A.TST", "abc12345.tst", "Words1.Tst", "12345678.TST"})
        EXPECT_EQ(ktool::TestNameProblem(ok), "") << ok;
    // The reason is compared word for word. A name with a second dot, A.B.TST, gets the message
    // about the ending although it does end in .TST.
    struct {
        const char* name;
        const char* reason;
    } bad[] = {
        {"WORDS.TXT", "a test file's name must end in \".TST\" (the program lists only those)"},
        {"WORDS", "a test file's name must end in \".TST\" (the program lists only those)"},
        {"A.B.TST", "a test file's name must end in \".TST\" (the program lists only those)"},
        {".TST", "the name before \".TST\" is empty; give 1 to 8 letters and digits"},
        {"ABCDEFGHI.TST", "\"ABCDEFGHI\" has 9 characters; the program's Open dialog takes at "
                          "most 8"},
        {"MY-TEST.TST", "\"MY-TEST\" holds \"-\"; the program's Open dialog takes only letters A "
                        "to Z and digits"},
        {"A B.TST", "\"A B\" holds \" \"; the program's Open dialog takes only letters A to Z and "
                    "digits"},
    };
    for (const auto& b : bad) EXPECT_EQ(ktool::TestNameProblem(b.name), b.reason) << b.name;
}

TEST_F(MakeCmd, OutputNameIsCheckedAndWrittenInCapitals) {
    Write("in.csv", CsvQuestions(2));
    ToolRun lower = Make("in.csv", "words.tst");
    EXPECT_EQ(lower.status, 0);
    // Names sorts by byte value, so capitals come before small letters. The name given as
    // words.tst is found only in capitals.
    EXPECT_EQ(Names(), (std::vector<std::string>{"WORDS.TST", "in.csv"}));

    ToolRun wrong = Make("in.csv", "my words.tst");
    // A name that cannot be used is a fault of the command line, status 2, not of the source.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("holds \" \""), std::string::npos);

    // Without -o: the source's name, in the current folder.
    auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process, and Tool runs the tool in it. It is set
    // back before the results are checked, and the later checks reach the files through dir.
    std::filesystem::current_path(dir);
    Write("Verbs2.csv", CsvQuestions(1));
    Write("bad name.csv", CsvQuestions(1));
    ToolRun byName = Tool({"make", "Verbs2.csv"});
    ToolRun badName = Tool({"make", "bad name.csv"});
    ToolRun fromStdin = Tool({"make", "-"});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(byName.status, 0);
    // With no folder given, the message shows the bare name, made from Verbs2.csv by putting it in
    // capitals and changing its ending.
    EXPECT_EQ(byName.err, "keldrix-tool: wrote VERBS2.TST: 1 question\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "VERBS2.TST"));
    EXPECT_EQ(badName.status, 2);
    EXPECT_NE(badName.err.find("give one with -o NAME.TST"), std::string::npos);
    EXPECT_EQ(fromStdin.status, 2);
    EXPECT_NE(fromStdin.err.find("reading standard input, give the test file's name with -o"),
              std::string::npos)
        << fromStdin.err;
}

// A separator given on the command line splits the rows, whatever a guess would choose.
TEST_F(MakeCmd, TheSeparatorGiven) {
    // Each row holds another separator inside a field: the first two have a bare comma in the
    // question, the third a semicolon in a choice. Split at that one, the row would not come out
    // as a question and four choices.
    struct {
        const char* option;
        std::string row;
    } cases[] = {
        {"--separator=tab", "Q, one\ta\tb\tc\td\t2\n"},
        {"--separator=;", "Q, one;a;b;c;d;2\n"},
        {"--separator=,", "\"Q, one\",a;b,b,c,d,2\n"},
    };
    for (auto& c : cases) {
        Write("sep.csv", c.row);
        // The rounds write the same SEP.TST, so the second and third need --force.
        ToolRun r = Make("sep.csv", "SEP.TST", {"--force", c.option});
        ASSERT_EQ(r.status, 0) << c.option << r.err;
        ToolRun shown = Tool({"show", Path("SEP.TST"), "--csv"});
        // "Q, one" found in one piece shows that its comma did not split the question.
        EXPECT_NE(shown.out.find("Q, one"), std::string::npos) << c.option << shown.out;
    }
}

// No more problems than fit on a screen, then how many more there are.
TEST_F(MakeCmd, AtMostTwentyProblemsThenHowManyMore) {
    const std::string q75(75, 'q');
    // At the limit, one past it for the singular "problem", and several past it. Every row has a
    // question one character too long and so brings one problem.
    for (int rows : {20, 21, 23}) {
        std::string csv;
        for (int i = 0; i < rows; i++) csv += CsvRow(q75, "a", "b", "c", "d", "1");
        Write("many.csv", csv);
        ToolRun r = Make("many.csv", "MANY.TST");
        EXPECT_EQ(r.status, 1) << rows;
        std::string more = Path("many.csv") + ": ... and " + std::to_string(rows - 20) +
                           (rows == 21 ? " more problem\n" : " more problems\n");
        size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
        if (rows == 20) {
            EXPECT_EQ(r.err.find("... and"), std::string::npos) << r.err;
            // The last "row " in the output is the one that starts "row 20, column 1", so nothing
            // is listed after the twentieth problem.
            EXPECT_EQ(r.err.find("row 20, column 1"), r.err.rfind("row ")) << r.err;
        } else {
            EXPECT_NE(r.err.find(more), std::string::npos) << r.err;
            // Row 21 is counted in the closing "... and" line but not shown.
            EXPECT_EQ(r.err.find("row 21,"), std::string::npos) << r.err;
        }
        EXPECT_GE(lines, 20u) << rows;
    }
}

TEST_F(MakeCmd, AnExistingFileIsReplacedOnlyWithForce) {
    Write("one.csv", CsvQuestions(1));
    Write("two.csv", CsvQuestions(2));
    Write("OLD.TST", "keep me");
    ToolRun refused = Make("two.csv", "OLD.TST");
    // Two good questions are not enough: the file that stands there is refused with status 1 and
    // keeps its bytes.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "keldrix-tool: " + Path("OLD.TST") + " already exists; add --force to replace it\n");
    EXPECT_EQ(Read("OLD.TST"), "keep me");

    EXPECT_EQ(Make("two.csv", "OLD.TST", {"--force"}).status, 0);
    // Two records of 181 bytes. The next run, with the short form -f, leaves one record, so the
    // old file is replaced and not written over in part.
    EXPECT_EQ(Read("OLD.TST").size(), 2 * 181u);
    EXPECT_EQ(Make("one.csv", "OLD.TST", {"-f"}).status, 0);
    EXPECT_EQ(Read("OLD.TST").size(), 181u);

    // The program sees names in any letter case: old.tst would stand for OLD2.TST as well.
    Write("old2.tst", "other");
    EXPECT_EQ(Make("one.csv", "OLD2.TST").status, 1);
    // --force replaces a file of exactly the same name only. One that differs in letter case is
    // refused even then, and old2.tst keeps its bytes.
    ToolRun twin = Make("one.csv", "OLD2.TST", {"--force"});
    EXPECT_EQ(twin.status, 1);
    EXPECT_NE(twin.err.find("stands under the same name for the program"), std::string::npos);
    EXPECT_EQ(Read("old2.tst"), "other");
    // VERSIONS: the two-question file that the one-question one replaced, kept.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"OLD.TST", "VERSIONS", "old2.tst", "one.csv", "two.csv"}));
}

TEST_F(MakeCmd, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    Write("in.csv", CsvQuestions(3));
    Write("OUT.TST", "old");
    // A disk that fills up mid-write: a file-size limit below the file's 543 bytes.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays as it was, so the old value can be set
    // again below. Three records take 3 * 181 = 543 bytes, so the write must fail on the way.
    small.rlim_cur = 200;
    // By default SIGXFSZ ends the process, and the tool runs inside the test's own. Ignored, it
    // turns the write past the limit into an ordinary error that the tool can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    ToolRun full = Make("in.csv", "OUT.TST", {"--force"});
    // The limit holds for every file this process writes, so it is lifted before any check.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full.status, 1);
    // rfind from position 0 tests only how the message starts; the system's own reason after the
    // colon is left open.
    EXPECT_EQ(full.err.rfind("keldrix-tool: cannot write " + Path("OUT.TST") + ": ", 0), 0u)
        << full.err;
    EXPECT_EQ(Read("OUT.TST"), "old");
    // No VERSIONS folder either: a write that fails keeps no copy of the old file, which still
    // stands in its place.
    EXPECT_EQ(Names(), (std::vector<std::string>{"OUT.TST", "in.csv"}));

    // A folder that does not exist is reported by its path, not created.
    ToolRun noFolder = Make("in.csv", "missing/OUT.TST");
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("no folder " + Path("missing")), std::string::npos) << noFolder.err;
}
